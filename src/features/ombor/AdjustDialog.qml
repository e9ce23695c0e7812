pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ombor
import Zarivo.Ui

// A correction of one product's stock, or a return of goods to the supplier.
DialogFrame {
    id: dialog

    property var onDoneCallback: null
    readonly property alias controller: controller

    function openFor(product, supplierReturn) {
        if (controller.open(product, supplierReturn)) {
            dialog.open()
            qtyField.field.forceActiveFocus()
        }
    }

    title: qsTrId(controller.supplierReturn ? "supplierReturn" : "adjustment")
    preferredWidth: 400

    AdjustDialogController {
        id: controller
        objectName: "adjustController"
        api: AppContext.api
        auth: AppContext.auth
        sync: AppContext.sync
        settings: AppContext.settings
        onDone: if (dialog.onDoneCallback) dialog.onDoneCallback.call(dialog)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10
        Label {
            Layout.fillWidth: true
            text: controller.productName
            font.bold: true
            wrapMode: Text.Wrap
        }
        RowLayout {
            visible: !controller.supplierReturn
            spacing: 0
            Button {
                objectName: "plusSegment"
                text: "+"
                font.bold: true
                highlighted: !controller.minus
                flat: controller.minus
                onClicked: controller.minus = false
            }
            Button {
                objectName: "minusSegment"
                text: "−"
                font.bold: true
                highlighted: controller.minus
                flat: !controller.minus
                onClicked: controller.minus = true
            }
        }
        NumField {
            id: qtyField
            objectName: "adjustQtyField"
            Layout.fillWidth: true
            label: qsTrId("thQty")
            text: controller.qty
            onEdited: (t) => controller.qty = t
        }
        LabeledField {
            objectName: "reasonField"
            Layout.fillWidth: true
            label: qsTrId("reason")
            text: controller.reason
            onEdited: (t) => controller.reason = t
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4
        DialogAction {
            objectName: "adjustSave"
            primary: true
            text: qsTrId("save")
            onClicked: {
                dialog.close()
                controller.save()
            }
        }
        DialogAction {
            text: qsTrId("cancel")
            onClicked: dialog.close()
        }
    }
}
