pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Sozlamalar
import Zarivo.Ui

// The company's details, public profile and time zone, and the Telegram notices to the owner.
// Only the owner edits; everyone else reads, and sees why.
Item {
    id: tab

    readonly property alias controller: controller

    CompanyTabController {
        id: controller
        objectName: "companyController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
    }
    Component.onCompleted: controller.load()

    LoadState {
        anchors.fill: parent
        loading: controller.loading
        error: controller.error
        onRetry: controller.load()
    }

    TabPage {
        anchors.fill: parent
        visible: !controller.loading && controller.error === ""

        SectionCard {
            Layout.fillWidth: true
            title: qsTrId("companySettings")
            icon: "business"
            actions: Pill {
                visible: controller.typeLabel !== ""
                text: controller.typeLabel
                kind: "info"
            }
            SettingField {
                objectName: "companyName"
                Layout.fillWidth: true
                label: qsTrId("name")
                text: controller.name
                editable: controller.owner
                onEdited: (t) => controller.name = t
            }
            SettingField {
                objectName: "companyPhone"
                Layout.fillWidth: true
                label: qsTrId("phone")
                inputMethodHints: Qt.ImhDialableCharactersOnly
                text: controller.phone
                editable: controller.owner
                onEdited: (t) => controller.phone = t
            }
            SettingField {
                objectName: "companyAddress"
                Layout.fillWidth: true
                label: qsTrId("address")
                text: controller.address
                editable: controller.owner
                onEdited: (t) => controller.address = t
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Label {
                    text: qsTrId("companyDescription")
                    font.pixelSize: 12
                    color: AppContext.theme.onSurfaceVariant
                }
                TextArea {
                    objectName: "companyDescription"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 72
                    wrapMode: TextEdit.Wrap
                    enabled: controller.owner
                    text: controller.description
                    onTextChanged: {
                        if (length > 600)
                            remove(600, length)
                        if (text !== controller.description)
                            controller.description = text
                    }
                }
            }
            SettingField {
                objectName: "companyTimezone"
                Layout.fillWidth: true
                label: qsTrId("timeZone")
                text: controller.timezone
                editable: controller.owner
                placeholder: "Asia/Tashkent"
                onEdited: (t) => controller.timezone = t
            }
            SwitchRow {
                objectName: "companyPublic"
                title: qsTrId("publicProfile")
                hint: qsTrId("publicProfileHint")
                checked: controller.isPublic
                enabledSwitch: controller.owner
                onToggled: (on) => controller.isPublic = on
            }
            Button {
                objectName: "companySave"
                visible: controller.owner
                highlighted: true
                text: qsTrId("save")
                onClicked: controller.save()
            }
            Label {
                objectName: "companyOwnerOnly"
                Layout.fillWidth: true
                visible: !controller.owner
                text: qsTrId("ownerOnly")
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
            }
        }

        SectionCard {
            Layout.fillWidth: true
            title: qsTrId("tgTitle")
            icon: "send"
            actions: Pill {
                objectName: "tgPill"
                text: qsTrId(controller.tgLinked ? "agentOnline" : "agentOffline")
                kind: controller.tgLinked ? "good" : "bad"
            }
            Label {
                Layout.fillWidth: true
                text: qsTrId("tgChatHint")
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
            }
            SettingField {
                objectName: "tgChatId"
                Layout.fillWidth: true
                label: qsTrId("tgChatId")
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: controller.chatId
                editable: controller.owner
                placeholder: "-1001234567890"
                onEdited: (t) => controller.chatId = t
            }
            Flow {
                Layout.fillWidth: true
                spacing: 4
                CheckBox {
                    objectName: "notifyDaily"
                    text: qsTrId("notifyDaily")
                    enabled: controller.owner
                    checked: controller.notifyDaily
                    onToggled: controller.notifyDaily = checked
                }
                CheckBox {
                    objectName: "notifyLowStock"
                    text: qsTrId("notifyLowStock")
                    enabled: controller.owner
                    checked: controller.notifyLowStock
                    onToggled: controller.notifyLowStock = checked
                }
                CheckBox {
                    objectName: "notifyMonthly"
                    text: qsTrId("notifyMonthly")
                    enabled: controller.owner
                    checked: controller.notifyMonthly
                    onToggled: controller.notifyMonthly = checked
                }
                CheckBox {
                    objectName: "notifyDebt"
                    text: qsTrId("notifyDebt")
                    enabled: controller.owner
                    checked: controller.notifyDebt
                    onToggled: controller.notifyDebt = checked
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    text: qsTrId("debtDays")
                    color: AppContext.theme.onSurfaceVariant
                }
                TextField {
                    objectName: "debtDays"
                    Layout.preferredWidth: 72
                    enabled: controller.owner
                    inputMethodHints: Qt.ImhDigitsOnly
                    text: controller.debtDays
                    selectByMouse: true
                    onTextEdited: controller.debtDays = text
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTrId("daysLabel")
                    color: AppContext.theme.onSurfaceVariant
                }
            }
            Flow {
                Layout.fillWidth: true
                visible: controller.owner
                spacing: 8
                OutlinedButton {
                    objectName: "tgTestButton"
                    text: qsTrId("tgTest")
                    iconName: "send"
                    onClicked: controller.testTelegram()
                }
                Button {
                    objectName: "tgSaveButton"
                    highlighted: true
                    text: qsTrId("save")
                    onClicked: controller.saveTelegram()
                }
            }
            Label {
                Layout.fillWidth: true
                visible: !controller.owner
                text: qsTrId("ownerOnly")
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
            }
        }
    }
}
