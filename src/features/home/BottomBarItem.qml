import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// One item of the bottom bar: an icon in a pill, wider and filled when selected, with the
// label under it only for the selected item.
Item {
    id: item

    property string glyph: ""
    property string label: ""
    property bool selected: false
    property bool badge: false
    signal activated()

    ToolTip.visible: hover.hovered
    ToolTip.text: label

    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: item.activated()
    }

    Rectangle {
        id: pill
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: item.selected ? 56 : 40
        height: 32
        radius: 16
        color: item.selected ? Qt.rgba(AppContext.theme.primary.r, AppContext.theme.primary.g, AppContext.theme.primary.b, 0.22) : "transparent"
        Behavior on width { NumberAnimation { duration: 220 } }
        Behavior on color { ColorAnimation { duration: 220 } }
        Icon {
            anchors.centerIn: parent
            name: item.glyph
            size: 22
            color: item.selected ? AppContext.theme.primary : AppContext.theme.onSurfaceVariant
        }
        Rectangle {
            visible: item.badge
            width: 8
            height: 8
            radius: 4
            color: AppContext.theme.status.err
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: 6
            anchors.topMargin: 2
        }
    }
    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: pill.bottom
        anchors.topMargin: 4
        width: parent.width - 4
        horizontalAlignment: Text.AlignHCenter
        // A long word pair takes two lines rather than losing its end.
        wrapMode: Text.Wrap
        lineHeight: 0.9
        text: item.label
        font.pixelSize: 12
        opacity: item.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}
