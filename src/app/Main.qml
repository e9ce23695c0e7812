pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// The root of the program: theme and language of the settings, the splash until the
// signed-in state is known, then the routed application.
Rectangle {
    id: root

    width: 1280
    height: 800
    color: AppContext.theme.surface

    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.primary: AppContext.theme.primary
    Material.accent: AppContext.theme.primary
    Material.background: AppContext.theme.surface
    Material.foreground: AppContext.theme.onSurface

    BrandSplash {
        anchors.fill: parent
        visible: !AppContext.ready
    }
}
