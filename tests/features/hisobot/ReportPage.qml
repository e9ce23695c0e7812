import QtQuick
import Zarivo.Core
import Zarivo.Dashboard
import Zarivo.Hisobot
import Zarivo.Kunlik
import Zarivo.Statistika
import Zarivo.Ui

// One report page alone, chosen by `screen`, filling the window as the shell's page area does,
// with the toasts.
Rectangle {
    id: root

    property string screen: ""
    readonly property var page: loader.item

    color: AppContext.theme.surface

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: root.screen === "hisobot" ? hisobot : root.screen === "kunlik" ? kunlik
                       : root.screen === "dashboard" ? dashboard : root.screen === "statistika" ? statistika : null
    }
    Component {
        id: hisobot
        HisobotScreen {}
    }
    Component {
        id: kunlik
        KunlikScreen {}
    }
    Component {
        id: dashboard
        DashboardScreen {}
    }
    Component {
        id: statistika
        StatistikaScreen {}
    }
    ToastHost {
        anchors.fill: parent
    }
}
