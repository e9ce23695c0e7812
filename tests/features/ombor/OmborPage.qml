import QtQuick
import Zarivo.Core
import Zarivo.Ombor
import Zarivo.Ui

// The warehouse page alone, filling the window as the shell's page area does, with the toasts.
Rectangle {
    color: AppContext.theme.surface
    OmborScreen {
        anchors.fill: parent
    }
    ToastHost {
        anchors.fill: parent
    }
}
