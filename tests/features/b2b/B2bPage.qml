import QtQuick
import Zarivo.Core
import Zarivo.B2b
import Zarivo.Ui

// The B2B page alone, filling the window as the shell's page area does, with the toasts.
Rectangle {
    property alias sub: screen.sub
    color: AppContext.theme.surface
    B2bScreen {
        id: screen
        objectName: "b2bScreen"
        anchors.fill: parent
    }
    ToastHost {
        anchors.fill: parent
    }
}
