import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui
import Zarivo.Auth
import Zarivo.Home

// The root of the program: theme and language of the settings, the splash until the
// signed-in state is known, then the screen of the router's location.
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

    readonly property string location: AppContext.router.location

    Loader {
        anchors.fill: parent
        active: AppContext.ready
        sourceComponent: root.location === "/login" ? login
                       : root.location === "/update" ? update
                       : shell
    }

    Component {
        id: login
        LoginScreen {}
    }
    Component {
        id: update
        UpdateRequiredScreen {}
    }
    Component {
        id: shell
        HomeShell {}
    }

    BrandSplash {
        anchors.fill: parent
        visible: !AppContext.ready
    }

    ToastHost {
        anchors.fill: parent
    }
}
