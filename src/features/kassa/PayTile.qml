import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A pay button of the till: an icon over a short label, optionally a second smaller line.
Rectangle {
    id: tile

    property string label
    property string sub
    property string iconName
    property bool accent: false
    // The key that presses the tile, shown small in its corner.
    property string hotkey

    signal clicked()

    implicitWidth: Math.max(64, Math.max(title.implicitWidth, subtitle.visible ? subtitle.implicitWidth : 0) + 12)
    // Taller when a label needs a second line, never cut.
    implicitHeight: Math.max(58, texts.implicitHeight + 10)
    radius: 12
    color: tile.accent ? (area.pressed ? Qt.darker(AppContext.theme.primary, 1.15) : AppContext.theme.primary)
                       : (area.pressed ? AppContext.theme.surfaceContainerHighest : AppContext.theme.surfaceContainerHigh)
    border.width: tile.accent ? 0 : 1
    border.color: AppContext.theme.outlineVariant
    opacity: enabled ? 1 : 0.5
    activeFocusOnTab: true
    Keys.onReturnPressed: tile.clicked()
    Keys.onSpacePressed: tile.clicked()

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: tile.clicked()
    }

    Label {
        objectName: "hotkey"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 3
        anchors.rightMargin: 6
        visible: tile.hotkey !== ""
        text: tile.hotkey
        font.pixelSize: 9
        opacity: 0.75
        color: tile.accent ? AppContext.theme.onPrimary : AppContext.theme.onSurfaceVariant
    }

    // Sized from the texts' natural widths, never from the tile's own width: a tile whose
    // wanted width follows its given width makes the grid around it lay out without end.
    Column {
        id: texts
        anchors.centerIn: parent
        width: tile.width - 8
        spacing: 2
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: tile.iconName
            size: 20
            color: tile.accent ? AppContext.theme.onPrimary : AppContext.theme.onSurface
        }
        Label {
            id: title
            objectName: "payTileLabel"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: tile.label
            font.pixelSize: 12
            font.weight: Font.Medium
            color: tile.accent ? AppContext.theme.onPrimary : AppContext.theme.onSurface
        }
        Label {
            id: subtitle
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: tile.sub !== ""
            wrapMode: Text.Wrap
            text: tile.sub
            font.pixelSize: 10
            color: AppContext.theme.onSurfaceVariant
        }
    }
}
