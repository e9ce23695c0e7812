import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// The floating snack bar that shows the Toaster's current toast. The root places it once, over
// everything else, filling the window.
Item {
    id: host

    readonly property color tint: {
        switch (Toaster.kind) {
        case "warn": return AppContext.theme.status.warn
        case "err": return AppContext.theme.status.err
        case "info": return AppContext.theme.status.info
        default: return AppContext.theme.status.ok
        }
    }

    z: 1000

    Rectangle {
        id: bar
        objectName: "toastBar"

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Toaster.shown ? 24 : -height
        width: Math.min(row.implicitWidth + 32, host.width - 32, 640)
        height: row.implicitHeight + 24
        radius: 8
        color: AppContext.theme.onSurface
        opacity: Toaster.shown ? 1 : 0
        visible: opacity > 0

        Behavior on opacity { NumberAnimation { duration: 150 } }
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

        Row {
            id: row
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: Toaster.icon
                size: 20
                color: host.tint
            }
            Label {
                objectName: "toastText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, host.width - 96, 580)
                text: Toaster.message
                wrapMode: Text.Wrap
                color: AppContext.theme.surface
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: Toaster.hide()
        }
    }
}
