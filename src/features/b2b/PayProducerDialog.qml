import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.B2b
import Zarivo.Kassa
import Zarivo.Ui

// The shop's payment to a producer.
DialogFrame {
    id: dialog

    property var onPaidCallback: null
    readonly property alias controller: controller

    function openFor(partner) {
        controller.open(partner)
        dialog.open()
        amountField.field.forceActiveFocus()
        amountField.field.selectAll()
    }

    title: controller.title
    preferredWidth: 400

    PayProducerController {
        id: controller
        objectName: "payProducerController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
        onPaid: if (dialog.onPaidCallback) dialog.onPaidCallback.call(dialog)
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 10
        Label {
            Layout.fillWidth: true
            text: controller.debtText
            color: AppContext.theme.status.err
            font.bold: true
        }
        NumField {
            id: amountField
            objectName: "payProducerAmount"
            Layout.fillWidth: true
            label: qsTrId("amount")
            text: controller.amount
            onEdited: (t) => controller.amount = t
        }
        TextField {
            objectName: "payProducerNote"
            Layout.fillWidth: true
            placeholderText: qsTrId("note")
            text: controller.note
            onTextEdited: controller.note = text
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4
        DialogAction {
            objectName: "payProducerButton"
            primary: true
            text: qsTrId("payProducer")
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
