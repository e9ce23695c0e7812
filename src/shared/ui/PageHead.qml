import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core

// The head of a page: the title at the left and the actions at the right. Below 900 wide the
// top bar already shows the title, so only the actions stay.
Item {
    id: head

    property string title
    // The action elements, placed in a row at the right.
    default property alias actions: actionRow.data
    readonly property bool narrow: head.Window.width < 900
    readonly property bool showTitle: !narrow && title !== ""

    implicitWidth: row.implicitWidth
    implicitHeight: head.showTitle || actionRow.children.length > 0 ? Math.max(row.implicitHeight, 8) : 8

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 8

        Label {
            Layout.fillWidth: true
            visible: head.showTitle
            text: head.title
            elide: Text.ElideRight
            font.pixelSize: 22
            font.bold: true
            color: AppContext.theme.onSurface
        }
        Item {
            Layout.fillWidth: true
            visible: !head.showTitle
        }
        Row {
            id: actionRow
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            spacing: 8
        }
    }
}
