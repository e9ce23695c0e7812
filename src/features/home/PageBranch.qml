import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Amallar
import Zarivo.B2b
import Zarivo.Dashboard
import Zarivo.Hisobot
import Zarivo.Home
import Zarivo.Kassa
import Zarivo.Kunlik
import Zarivo.Mijozlar
import Zarivo.Ombor
import Zarivo.Sozlamalar
import Zarivo.Statistika
import Zarivo.Tarix
import Zarivo.Ui

// One page's branch of the shell. It is built the first time the page is opened and then kept,
// so switching pages keeps each page's state; a new sub-path or choosing the shown page again
// starts it afresh.
Item {
    id: branch

    required property var modelData
    required property ShellController shellController
    readonly property bool shown: AppContext.router.page === modelData.key
    property bool opened: false
    property string sub: ""

    onShownChanged: if (shown) { opened = true; sub = AppContext.router.sub }
    Component.onCompleted: if (shown) { opened = true; sub = AppContext.router.sub }

    Connections {
        target: AppContext.router
        function onLocationChanged() {
            if (branch.shown && branch.sub !== AppContext.router.sub) {
                branch.sub = AppContext.router.sub
                loader.active = false
                loader.active = true
            }
        }
    }
    Connections {
        target: branch.shellController
        function onPageReset(key) {
            if (key === branch.modelData.key) {
                loader.active = false
                loader.active = true
            }
        }
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: branch.opened
        // Pages without a screen of their own yet show their name.
        sourceComponent: branch.modelData.key === "kassa" ? kassaScreen
                       : branch.modelData.key === "ombor" ? omborScreen
                       : branch.modelData.key === "mijozlar" ? mijozlarScreen
                       : branch.modelData.key === "amallar" ? amallarScreen
                       : branch.modelData.key === "tarix" ? tarixScreen
                       : branch.modelData.key === "sozlamalar" ? sozlamalarScreen
                       : branch.modelData.key === "hisobot" ? hisobotScreen
                       : branch.modelData.key === "kunlik" ? kunlikScreen
                       : branch.modelData.key === "dashboard" ? dashboardScreen
                       : branch.modelData.key === "statistika" ? statistikaScreen
                       : branch.modelData.key === "b2b" ? b2bScreen
                       : placeholder
    }
    Component {
        id: kassaScreen
        KassaScreen {}
    }
    Component {
        id: omborScreen
        OmborScreen {}
    }
    Component {
        id: mijozlarScreen
        MijozlarScreen {}
    }
    Component {
        id: amallarScreen
        AmallarScreen {}
    }
    Component {
        id: tarixScreen
        TarixScreen {
            sub: branch.sub // qmllint disable unqualified
        }
    }
    Component {
        id: sozlamalarScreen
        SozlamalarScreen {}
    }
    Component {
        id: hisobotScreen
        HisobotScreen {}
    }
    Component {
        id: kunlikScreen
        KunlikScreen {}
    }
    Component {
        id: dashboardScreen
        DashboardScreen {}
    }
    Component {
        id: statistikaScreen
        StatistikaScreen {}
    }
    Component {
        id: b2bScreen
        B2bScreen {
            sub: branch.sub // qmllint disable unqualified
        }
    }
    Component {
        id: placeholder
        EmptyState {
            text: qsTrId(branch.modelData.label) // qmllint disable unqualified
            icon: branch.modelData.icon // qmllint disable unqualified
        }
    }
}
