import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Ui

// One cart line: name, price × quantity, steps, amount and the line menu.
Item {
    id: row

    // A map of the cart model's `lines`.
    property var line: ({})

    signal priceTapped()
    signal qtyTapped()
    signal minus()
    signal plus()
    signal discountTapped()
    signal removeTapped()

    readonly property bool hasStock: row.line.stockLeft !== undefined
    readonly property real stockLeft: row.hasStock ? row.line.stockLeft : 0

    implicitHeight: Math.max(56, layout.implicitHeight + 12)

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 0
        spacing: 4

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.line.name ?? ""
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.pixelSize: 14
                font.weight: Font.Medium
                color: AppContext.theme.onSurface
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    text: Fmt.n(row.line.price) + " × " + Fmt.qty(row.line.qty) + (row.line.byWeight ? " kg" : "")
                    font.pixelSize: 12
                    font.underline: priceArea.containsMouse
                    color: AppContext.theme.onSurfaceVariant
                    MouseArea {
                        id: priceArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: row.priceTapped()
                    }
                }
                Label {
                    visible: row.line.discount > 0
                    text: "−" + Fmt.n(row.line.discount)
                    font.pixelSize: 12
                    color: AppContext.theme.status.ok
                }
                Label {
                    visible: row.hasStock
                    text: qsTrId("inStock") + ": " + Fmt.qty(row.stockLeft)
                    font.pixelSize: 12
                    color: row.stockLeft < 0 ? AppContext.theme.status.err
                         : row.stockLeft <= 5 ? AppContext.theme.status.warn
                         : AppContext.theme.onSurfaceVariant
                }
            }
        }

        ToolButton {
            focusPolicy: Qt.NoFocus
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            onClicked: row.minus()
            contentItem: Icon { name: "remove"; size: 18; color: AppContext.theme.onSurface; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
        }
        Label {
            objectName: "lineQty"
            Layout.minimumWidth: 34
            horizontalAlignment: Text.AlignHCenter
            text: Fmt.qty(row.line.qty)
            font.pixelSize: 15
            font.bold: true
            color: AppContext.theme.onSurface
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                cursorShape: Qt.PointingHandCursor
                onClicked: row.qtyTapped()
            }
        }
        ToolButton {
            focusPolicy: Qt.NoFocus
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            onClicked: row.plus()
            contentItem: Icon { name: "add"; size: 18; color: AppContext.theme.onSurface; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
        }
        Label {
            Layout.minimumWidth: 72
            horizontalAlignment: Text.AlignRight
            text: Fmt.n(row.line.amount)
            font.pixelSize: 15
            font.bold: true
            color: AppContext.theme.onSurface
        }
        ToolButton {
            id: menuButton
            objectName: "lineMenuButton"
            focusPolicy: Qt.NoFocus
            Layout.preferredWidth: 32
            Layout.preferredHeight: 36
            onClicked: lineMenu.open()
            contentItem: Icon { name: "more_vert"; size: 18; color: AppContext.theme.onSurfaceVariant; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
            Menu {
                id: lineMenu
                y: menuButton.height
                MenuItem { text: qsTrId("discountLine"); onTriggered: row.discountTapped() }
                MenuItem { text: qsTrId("thPrice"); onTriggered: row.priceTapped() }
                MenuItem { text: qsTrId("removeTitle"); onTriggered: row.removeTapped() }
            }
        }
    }
}
