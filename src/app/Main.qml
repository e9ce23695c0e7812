pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// The root of the program: theme and language of the settings, the splash until the
// signed-in state is known, then the routed application.
Rectangle {
    id: root

    readonly property AppTheme theme: AppContext.theme

    width: 1280
    height: 800
    color: theme.surface

    Material.theme: theme.dark ? Material.Dark : Material.Light
    Material.primary: theme.primary
    Material.accent: theme.primary
    Material.background: theme.surface
    Material.foreground: theme.onSurface

    BrandSplash {
        anchors.fill: parent
        visible: !AppContext.ready
        theme: root.theme
    }
}
