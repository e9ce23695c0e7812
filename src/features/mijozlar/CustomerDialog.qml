import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Mijozlar
import Zarivo.Ui

// A new customer or an edit; owners and managers also correct balance and debt.
DialogFrame {
    id: dialog

    signal saved(bool followServer)

    function edit(customer) {
        controller.customer = customer ? customer : ({})
        nameField.text = customer ? customer.name : ""
        phoneField.text = customer ? customer.phone : ""
        openingDebt.text = "0"
        openingBalance.text = "0"
        activeSwitch.checked = customer ? customer.active !== false : true
        balanceField.text = customer ? Fmt.fixed(customer.balance) : "0.00"
        debtField.text = customer ? Fmt.fixed(customer.debt) : "0.00"
        dialog.open()
    }

    objectName: "customerDialog"
    title: controller.isNew ? qsTrId("newCustomer") : qsTrId("edit")
    preferredWidth: 400
    closePolicy: controller.busy ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: nameField.forceActiveFocus()

    CustomerDialogController {
        id: controller
        api: AppContext.api
        auth: AppContext.auth
        sync: AppContext.sync
        cart: AppContext.cart
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
        onSaved: (followServer) => {
            dialog.close()
            dialog.saved(followServer)
        }
    }

    function _save() {
        controller.save(nameField.text, phoneField.text, openingDebt.text, openingBalance.text, activeSwitch.checked,
                        balanceField.text, debtField.text)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Label { text: qsTrId("name"); font.pixelSize: 12; color: AppContext.theme.onSurfaceVariant }
        TextField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            selectByMouse: true
            onAccepted: phoneField.forceActiveFocus()
        }
        Label { text: qsTrId("phone"); font.pixelSize: 12; color: AppContext.theme.onSurfaceVariant }
        TextField {
            id: phoneField
            objectName: "phoneField"
            Layout.fillWidth: true
            placeholderText: "+998"
            inputMethodHints: Qt.ImhDialableCharactersOnly
            selectByMouse: true
        }
        RowLayout {
            Layout.fillWidth: true
            visible: controller.isNew
            spacing: 12
            NumField {
                id: openingDebt
                objectName: "openingDebtField"
                Layout.fillWidth: true
                label: qsTrId("openingDebt")
            }
            NumField {
                id: openingBalance
                objectName: "openingBalanceField"
                Layout.fillWidth: true
                label: qsTrId("openingBalance")
            }
        }
        Switch {
            id: activeSwitch
            objectName: "activeSwitch"
            visible: !controller.isNew
            text: qsTrId("active")
        }
        Label {
            visible: !controller.isNew && controller.manager
            text: qsTrId("editBalance")
            font.bold: true
        }
        RowLayout {
            Layout.fillWidth: true
            visible: !controller.isNew && controller.manager
            spacing: 12
            NumField {
                id: balanceField
                objectName: "balanceField"
                Layout.fillWidth: true
                label: qsTrId("balance")
            }
            NumField {
                id: debtField
                objectName: "debtField"
                Layout.fillWidth: true
                label: qsTrId("debt")
            }
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4

        DialogAction {
            objectName: "saveButton"
            primary: true
            text: qsTrId("save")
            enabled: !controller.busy
            onClicked: dialog._save()
        }
        DialogAction {
            text: qsTrId("cancel")
            enabled: !controller.busy
            onClicked: dialog.reject()
        }
    }
}
