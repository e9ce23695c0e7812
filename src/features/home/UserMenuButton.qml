pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Home
import Zarivo.Ui

// The round avatar of the signed-in user and its menu: stores, cashier switch, settings, log out.
ToolButton {
    id: button

    required property ShellController controller

    implicitWidth: 44
    implicitHeight: 44
    ToolTip.visible: hovered
    ToolTip.text: AppContext.auth.displayName
    onClicked: menu.open()

    contentItem: Rectangle {
        implicitWidth: 32
        implicitHeight: 32
        radius: 16
        color: Qt.rgba(AppContext.theme.primary.r, AppContext.theme.primary.g, AppContext.theme.primary.b, 0.22)
        Label {
            anchors.centerIn: parent
            text: button.controller.avatarLetter
            font.bold: true
            color: AppContext.theme.primary
        }
    }

    Menu {
        id: menu
        y: -implicitHeight + button.height
        // Popups sit in the window's overlay, outside the root that sets the theme.
        Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
        Material.background: AppContext.theme.surfaceContainerHigh
        Material.foreground: AppContext.theme.onSurface
        Material.accent: AppContext.theme.primary
        Material.primary: AppContext.theme.primary

        MenuItem {
            enabled: false
            text: AppContext.auth.displayName + "\n" + qsTrId("role" + AppContext.auth.role) + " · " + AppContext.auth.companyName
        }
        MenuSeparator {}

        Instantiator {
            model: AppContext.auth.storeList.length > 1 ? AppContext.auth.storeList : []
            delegate: MenuItem {
                id: storeItem
                required property var modelData
                text: modelData.name
                icon.name: ""
                onTriggered: button.controller.chooseStore(modelData.id)
                indicator: Icon {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: storeItem.modelData.selected ? "store" : "storefront"
                    size: 20
                    color: AppContext.theme.primary
                }
                leftPadding: 44
            }
            onObjectAdded: (index, object) => menu.insertItem(2 + index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
        MenuSeparator {
            visible: AppContext.auth.storeList.length > 1
            height: visible ? implicitHeight : 0
        }

        MenuItem {
            text: qsTrId("switchCashier")
            onTriggered: button.controller.startCashierSwitch()
        }
        MenuItem {
            text: qsTrId("navSozlamalar")
            onTriggered: button.controller.openPage("sozlamalar")
        }
        MenuItem {
            text: qsTrId("logout")
            onTriggered: button.controller.logout()
        }
    }
}
