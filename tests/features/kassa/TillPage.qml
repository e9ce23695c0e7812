import QtQuick
import Zarivo.Core
import Zarivo.Kassa

// The till page alone, filling the window as the shell's page area does.
Rectangle {
    color: AppContext.theme.surface
    KassaScreen {
        anchors.fill: parent
    }
}
