import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Mijozlar
import Zarivo.Ui

// A debt payment (cash or balance) or a top-up of one customer.
DialogFrame {
    id: dialog

    signal done(bool followServer)

    function start(customer, mode) {
        controller.mode = mode
        controller.customer = customer
        amountField.text = controller.amount
        noteField.text = ""
        dialog.open()
    }

    readonly property bool paying: controller.mode === "pay_debt"

    objectName: "moneyDialog"
    title: (dialog.paying ? qsTrId("payDebt") : qsTrId("topup")) + " — " + controller.name
    preferredWidth: 420
    closePolicy: controller.busy ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: if (!dialog.paying) amountField.field.forceActiveFocus()

    MoneyDialogController {
        id: controller
        api: AppContext.api
        auth: AppContext.auth
        sync: AppContext.sync
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
        onDone: (followServer) => {
            dialog.close()
            dialog.done(followServer)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Label {
            objectName: "moneyLine"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            text: qsTrId("debt") + ": <font color=\"" + AppContext.theme.status.err + "\">" + Fmt.n(controller.debt)
                  + "</font> · " + qsTrId("balance") + ": <font color=\"" + AppContext.theme.status.ok + "\">"
                  + Fmt.n(controller.balance) + "</font>"
        }
        Label {
            objectName: "autoOffsetLine"
            Layout.fillWidth: true
            visible: !dialog.paying && controller.debt > 0
            wrapMode: Text.Wrap
            color: AppContext.theme.status.warn
            text: qsTrId("autoOffset") + " (" + qsTrId("debt") + ": " + Fmt.n(controller.debt) + ")"
        }
        RowLayout {
            visible: dialog.paying
            spacing: 8
            SegmentButton {
                objectName: "sourceCash"
                text: qsTrId("srcCash")
                selected: controller.source === "cash"
                onClicked: { controller.source = "cash"; amountField.text = controller.amount }
            }
            SegmentButton {
                objectName: "sourceBalance"
                enabled: controller.balance > 0
                text: qsTrId("srcBalance") + " (" + Fmt.n(controller.balance) + ")"
                selected: controller.source === "balance"
                onClicked: { controller.source = "balance"; amountField.text = controller.amount }
            }
        }
        NumField {
            id: amountField
            objectName: "amountField"
            Layout.fillWidth: true
            label: dialog.paying ? qsTrId("payDebt") : qsTrId("topup")
        }
        Label { text: qsTrId("note"); font.pixelSize: 12; color: AppContext.theme.onSurfaceVariant }
        TextField {
            id: noteField
            objectName: "noteField"
            Layout.fillWidth: true
            selectByMouse: true
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4

        DialogAction {
            objectName: "confirmButton"
            primary: true
            text: dialog.paying ? qsTrId("payDebt") : qsTrId("topup")
            enabled: !controller.busy
            onClicked: controller.confirm(amountField.text, noteField.text)
        }
        DialogAction {
            text: qsTrId("cancel")
            enabled: !controller.busy
            onClicked: dialog.reject()
        }
    }
}
