pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Home
import Zarivo.Ui

// The round avatar of the signed-in user and its menu: who is signed in, stores, cashier
// switch, language and theme, settings, log out.
ToolButton {
    id: button
    objectName: "userMenuButton"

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
        objectName: "userMenu"
        y: -implicitHeight + button.height
        // Popups sit in the window's overlay, outside the root that sets the theme.
        Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
        Material.background: AppContext.theme.surfaceContainerHigh
        Material.foreground: AppContext.theme.onSurface
        Material.accent: AppContext.theme.primary
        Material.primary: AppContext.theme.primary

        // Who is signed in; long names and companies wrap within the menu.
        Item {
            objectName: "userMenuWho"
            implicitWidth: Math.min(260, Math.max(whoName.implicitWidth, whoRole.implicitWidth)) + 32
            implicitHeight: who.implicitHeight + 16
            Column {
                id: who
                x: 16
                y: 8
                width: parent.width - 32
                spacing: 2
                Label {
                    id: whoName
                    width: parent.width
                    text: AppContext.auth.displayName
                    wrapMode: Text.Wrap
                    font.bold: true
                    color: AppContext.theme.onSurface
                }
                Label {
                    id: whoRole
                    width: parent.width
                    text: qsTrId("role" + AppContext.auth.role) + " · " + AppContext.auth.companyName
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: AppContext.theme.onSurfaceVariant
                }
            }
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
        MenuSeparator {}
        // Language at once, without leaving the page.
        Item {
            objectName: "userMenuLanguage"
            implicitWidth: languages.implicitWidth + 32
            implicitHeight: languages.implicitHeight + 8
            Flow {
                id: languages
                x: 16
                y: 4
                width: parent.width - 32
                spacing: 4
                Label {
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                    rightPadding: 8
                    text: qsTrId("language")
                    color: AppContext.theme.onSurfaceVariant
                }
                Repeater {
                    model: ["uz", "ru", "en"]
                    delegate: Button {
                        id: langButton
                        required property string modelData
                        objectName: "language_" + langButton.modelData
                        height: 40
                        topInset: 2
                        bottomInset: 2
                        focusPolicy: Qt.NoFocus
                        text: langButton.modelData.toUpperCase()
                        flat: AppContext.settings.lang !== langButton.modelData
                        highlighted: AppContext.settings.lang === langButton.modelData
                        onClicked: button.controller.chooseLanguage(langButton.modelData)
                    }
                }
            }
        }
        MenuItem {
            objectName: "userMenuTheme"
            text: qsTrId("theme") + ": " + (AppContext.theme.dark ? qsTrId("dark") : qsTrId("light"))
            onTriggered: button.controller.toggleTheme()
        }
        MenuSeparator {}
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
