import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core

// A card with a small upper-case label, a large value and an optional subtitle; the value
// shrinks to fit the width.
Rectangle {
    id: tile

    property string label
    property string value
    property string subtitle
    // Transparent means the normal text colour.
    property color valueColor: "transparent"

    implicitWidth: 160
    implicitHeight: column.implicitHeight + 28
    color: AppContext.theme.surfaceContainer
    radius: AppContext.theme.cardRadius
    border.width: 1
    border.color: Qt.rgba(AppContext.theme.outlineVariant.r, AppContext.theme.outlineVariant.g,
                          AppContext.theme.outlineVariant.b, 0.5)

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 14
        spacing: 4

        Label {
            width: parent.width
            text: tile.label.toUpperCase()
            // A long caption shrinks a little on a phone before it is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            elide: Text.ElideRight
            font.pixelSize: 11
            font.letterSpacing: 0.5
            color: AppContext.theme.onSurfaceVariant
        }
        Text {
            width: parent.width
            height: 30
            text: tile.value
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            font.pixelSize: 24
            font.bold: true
            verticalAlignment: Text.AlignVCenter
            color: tile.valueColor.a > 0 ? tile.valueColor : AppContext.theme.onSurface
        }
        Label {
            width: parent.width
            visible: tile.subtitle !== ""
            text: tile.subtitle
            elide: Text.ElideRight
            font.pixelSize: 12
            color: AppContext.theme.onSurfaceVariant
        }
    }
}
