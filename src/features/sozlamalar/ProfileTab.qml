pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Sozlamalar
import Zarivo.Ui

// Who is signed in, the working store, language, theme, currency and the till's display options.
TabPage {
    id: tab

    readonly property alias controller: controller

    ProfileTabController {
        id: controller
        objectName: "profileController"
        auth: AppContext.auth
        settings: AppContext.settings
        sync: AppContext.sync
    }

    SectionCard {
        Layout.fillWidth: true
        title: qsTrId("tabProfile")
        icon: "person"
        Repeater {
            model: controller.rows
            delegate: KvRow {
                required property var modelData
                Layout.fillWidth: true
                label: modelData.label
                value: modelData.value
            }
        }
    }

    SectionCard {
        Layout.fillWidth: true
        title: qsTrId("appearance")
        icon: "tune"

        RowLayout {
            Layout.fillWidth: true
            visible: controller.stores.length > 0
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: qsTrId("store")
                color: AppContext.theme.onSurfaceVariant
            }
            ComboBox {
                objectName: "profileStore"
                Layout.preferredWidth: 240
                model: controller.stores
                textRole: "name"
                currentIndex: controller.storeIndex
                onActivated: (index) => controller.chooseStore(controller.stores[index].id)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: qsTrId("language")
                color: AppContext.theme.onSurfaceVariant
            }
            ComboBox {
                objectName: "profileLanguage"
                Layout.preferredWidth: 240
                model: ["O'zbekcha", "Русский", "English"]
                currentIndex: controller.langIndex
                onActivated: (index) => controller.chooseLanguage(index)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: qsTrId("theme")
                color: AppContext.theme.onSurfaceVariant
            }
            Segmented {
                objectName: "profileTheme"
                options: [{ value: 1, label: qsTrId("light") }, { value: 2, label: qsTrId("dark") },
                          { value: 0, icon: "brightness_auto" }]
                selected: controller.theme
                onChosen: (value) => controller.chooseTheme(value)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: qsTrId("currencyLabel")
                color: AppContext.theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            TextField {
                objectName: "profileCurrency"
                Layout.preferredWidth: Math.min(240, tab.width / 3)
                text: controller.currency
                selectByMouse: true
                onAccepted: controller.submitCurrency(text)
            }
        }
        SwitchRow {
            objectName: "profileShowProfit"
            title: qsTrId("showProfit")
            checked: controller.showProfit
            onToggled: (on) => controller.setSwitch("showProfit", on)
        }
        OutlinedButton {
            objectName: "clearFavorites"
            text: controller.clearFavoritesText
            iconName: "star"
            onClicked: controller.clearFavorites()
        }
    }
}
