import QtQuick
import Zarivo.Core
import Zarivo.Amallar
import Zarivo.Ui

// The operations page alone, filling the window as the shell's page area does, with the toasts.
Rectangle {
    color: AppContext.theme.surface
    AmallarScreen {
        anchors.fill: parent
    }
    ToastHost {
        anchors.fill: parent
    }
}
