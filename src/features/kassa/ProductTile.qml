import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Ui

// One product in the till's grids: picture, name, star, price and what is left in stock.
Rectangle {
    id: tile

    property string name
    property real price
    property bool hasStock
    property real stockLeft
    property bool favorite
    property string image

    signal tapped()
    signal held()

    radius: 12
    color: area.pressed ? AppContext.theme.surfaceContainerHighest : AppContext.theme.surfaceContainerHigh
    border.width: 1
    border.color: AppContext.theme.outlineVariant

    readonly property color stockColor: stockLeft > 5 ? AppContext.theme.status.ok
                                       : stockLeft >= 0 ? AppContext.theme.status.warn
                                       : AppContext.theme.status.err

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: tile.tapped()
        onPressAndHold: tile.held()
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        DataImage {
            id: picture
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            Layout.alignment: Qt.AlignTop
            radius: 6
            source: tile.image
            visible: picture.valid
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 2

            RowLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: tile.name
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: AppContext.theme.onSurface
                }
                Icon {
                    Layout.alignment: Qt.AlignTop
                    visible: tile.favorite
                    name: "star"
                    size: 14
                    color: AppContext.theme.status.warn
                }
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: Fmt.n(tile.price)
                    font.pixelSize: 13
                    font.bold: true
                    color: AppContext.theme.primary
                    elide: Text.ElideRight
                }
                Label {
                    visible: tile.hasStock
                    text: Fmt.qty(tile.stockLeft)
                    font.pixelSize: 12
                    font.bold: true
                    color: tile.stockColor
                }
            }
        }
    }
}
