import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Amallar
import Zarivo.Kassa
import Zarivo.Ui

// A payment against a customer's debt: the customer, the amount, and cash or the balance.
DialogFrame {
    id: dialog
    objectName: "debtPaymentDialog"

    function start() { controller.start() }

    title: qsTrId("debtPayment")
    preferredWidth: 380

    DebtPaymentController {
        id: controller
        cart: AppContext.cart
        sync: AppContext.sync
        auth: AppContext.auth
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
        onReady: dialog.open()
    }
    DebtCustomerPicker {
        id: picker
        controller: controller
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        OutlinedButton {
            objectName: "debtCustomerButton"
            Layout.fillWidth: true
            text: controller.customerText
            iconName: "person"
            onClicked: picker.open()
        }
        NumField {
            id: amount
            objectName: "debtAmount"
            Layout.fillWidth: true
            label: qsTrId("amount")
            text: controller.amount
            onEdited: text => controller.amount = text
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: sources.implicitHeight + 8
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: AppContext.theme.outlineVariant

            RowLayout {
                id: sources
                anchors.fill: parent
                anchors.margins: 4
                spacing: 4
                SegmentButton {
                    objectName: "sourceCash"
                    Layout.fillWidth: true
                    text: qsTrId("srcCash")
                    selected: controller.source === "cash"
                    onClicked: controller.chooseSource("cash")
                }
                SegmentButton {
                    objectName: "sourceBalance"
                    Layout.fillWidth: true
                    text: qsTrId("srcBalance")
                    enabled: controller.balanceEnabled
                    opacity: enabled ? 1 : 0.4
                    selected: controller.source === "balance"
                    onClicked: controller.chooseSource("balance")
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            DialogAction {
                text: qsTrId("cancel")
                onClicked: dialog.close()
            }
            DialogAction {
                objectName: "debtPay"
                text: qsTrId("pay")
                primary: true
                onClicked: {
                    dialog.close()
                    controller.pay()
                }
            }
        }
    }
}
