import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ombor
import Zarivo.Ui

// Money paid to a supplier.
DialogFrame {
    id: dialog

    property var onPaidCallback: null
    readonly property alias controller: controller

    function openFor(supplier) {
        controller.open(supplier)
        dialog.open()
        amountField.field.forceActiveFocus()
    }

    title: controller.title
    preferredWidth: 400

    PaySupplierController {
        id: controller
        objectName: "payController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
        onPaid: if (dialog.onPaidCallback) dialog.onPaidCallback.call(dialog)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10
        Label {
            Layout.fillWidth: true
            text: controller.balanceText
            color: AppContext.theme.status.err
            font.bold: true
        }
        NumField {
            id: amountField
            objectName: "payAmount"
            Layout.fillWidth: true
            label: qsTrId("amount")
            text: controller.amount
            onEdited: (t) => controller.amount = t
        }
        Switch {
            objectName: "payFromCash"
            text: qsTrId("fromCash")
            checked: controller.fromCash
            onToggled: controller.fromCash = checked
        }
        LabeledField {
            objectName: "payNote"
            Layout.fillWidth: true
            label: qsTrId("note")
            text: controller.note
            onEdited: (t) => controller.note = t
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4
        DialogAction {
            objectName: "payButton"
            primary: true
            text: qsTrId("paySupplier")
            onClicked: {
                dialog.close()
                controller.pay()
            }
        }
        DialogAction {
            text: qsTrId("cancel")
            onClicked: dialog.close()
        }
    }
}
