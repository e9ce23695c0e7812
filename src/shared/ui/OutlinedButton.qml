import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core

// A button with a rounded outline and an optional leading icon, for secondary actions such as
// "refresh" and "loadMore".
Button {
    id: button

    property string iconName
    // Text and icon colour; a destructive action passes the error colour.
    property color tint: AppContext.theme.primary

    flat: true
    leftPadding: 20
    rightPadding: 20

    contentItem: Row {
        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.iconName !== ""
            name: button.iconName
            size: 18
            color: button.tint
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font.bold: true
            color: button.tint
        }
    }
    background: Rectangle {
        implicitHeight: 40
        radius: 20
        color: button.down ? Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.12)
                           : "transparent"
        border.width: 1
        border.color: AppContext.theme.outline
    }
}
