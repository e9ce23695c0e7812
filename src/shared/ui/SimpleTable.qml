pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A horizontally scrolling table: the first column text, the others numbers aligned right,
// missing cells empty, the last row bold when it is a total.
Item {
    id: table

    property var columns: []
    // A list of rows, each a list of texts.
    property var rows: []
    property bool lastIsTotal: false
    readonly property var cells: UiRules.tableCells(table.columns, table.rows, table.lastIsTotal)

    implicitWidth: table.rows.length === 0 ? nothing.implicitWidth : grid.implicitWidth
    implicitHeight: table.rows.length === 0 ? nothing.implicitHeight + 32 : grid.implicitHeight

    Label {
        id: nothing
        anchors.centerIn: parent
        visible: table.rows.length === 0
        text: qsTrId("nothingFound")
        color: AppContext.theme.onSurfaceVariant
    }

    Flickable {
        anchors.fill: parent
        visible: table.rows.length > 0
        contentWidth: Math.max(grid.implicitWidth, width)
        contentHeight: grid.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        GridLayout {
            id: grid
            width: Math.max(implicitWidth, table.width)
            columns: Math.max(table.columns.length, 1)
            columnSpacing: 0
            rowSpacing: 0

            Repeater {
                model: table.cells

                delegate: Rectangle {
                    id: cell

                    required property var modelData

                    // Every cell fills its column, so that rows and lines line up.
                    Layout.fillWidth: true
                    Layout.preferredHeight: cell.modelData.header ? 40 : 36
                    implicitWidth: cellText.implicitWidth + 24
                    color: cell.modelData.header ? AppContext.theme.surfaceContainerHigh : "transparent"

                    Label {
                        id: cellText
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        text: cell.modelData.text
                        horizontalAlignment: cell.modelData.numeric ? Text.AlignRight : Text.AlignLeft
                        verticalAlignment: Text.AlignVCenter
                        font.bold: cell.modelData.bold
                        font.pixelSize: cell.modelData.header ? 12 : 14
                        color: cell.modelData.header ? AppContext.theme.onSurfaceVariant : AppContext.theme.onSurface
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        visible: !cell.modelData.last
                        color: AppContext.theme.outlineVariant
                    }
                }
            }
        }
    }
}
