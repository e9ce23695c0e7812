import QtQuick
import Zarivo.Core
import Zarivo.Tarix
import Zarivo.Ui

// The history page alone, filling the window as the shell's page area does, with the toasts.
Rectangle {
    color: AppContext.theme.surface
    TarixScreen {
        anchors.fill: parent
    }
    ToastHost {
        anchors.fill: parent
    }
}
