import QtQuick
import Zarivo.Core
import Zarivo.Sozlamalar
import Zarivo.Ui

// The settings page alone, filling the window as the shell's page area does, with the toasts.
Rectangle {
    color: AppContext.theme.surface
    SozlamalarScreen {
        anchors.fill: parent
    }
    ToastHost {
        anchors.fill: parent
    }
}
