import QtQuick
import Zarivo.Core
import Zarivo.Mijozlar
import Zarivo.Ui

// The customers page alone, filling the window as the shell's page area does.
Rectangle {
    color: AppContext.theme.surface
    MijozlarScreen {
        anchors.fill: parent
    }
    ToastHost {
        anchors.fill: parent
    }
}
