import QtQuick
import Zarivo.Core
import Zarivo.Ui

// The movements list alone, filling the window.
Rectangle {
    color: AppContext.theme.surface
    MovementsTab {
        objectName: "movementsTab"
        anchors.fill: parent
    }
}
