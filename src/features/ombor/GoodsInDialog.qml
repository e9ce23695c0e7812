pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ombor
import Zarivo.Ui

// Goods in of one product: quantity, cost, price, supplier and what is paid now.
DialogFrame {
    id: dialog

    property var onDoneCallback: null
    readonly property alias controller: controller

    function openFor(product, stock) {
        controller.open(product, stock === undefined ? null : stock)
    }

    title: qsTrId("goodsIn")
    preferredWidth: 440

    GoodsInController {
        id: controller
        objectName: "goodsInController"
        api: AppContext.api
        auth: AppContext.auth
        sync: AppContext.sync
        settings: AppContext.settings
        db: AppContext.db
        onOpened: {
            dialog.open()
            qtyField.field.forceActiveFocus()
        }
        onDone: if (dialog.onDoneCallback) dialog.onDoneCallback.call(dialog)
    }

    Flickable {
        anchors.fill: parent
        contentHeight: form.implicitHeight
        implicitHeight: form.implicitHeight
        clip: true
        ColumnLayout {
            id: form
            width: parent.width
            spacing: 10

            Label {
                objectName: "goodsInHeading"
                Layout.fillWidth: true
                text: controller.heading
                font.bold: true
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                NumField {
                    id: qtyField
                    objectName: "goodsInQty"
                    Layout.fillWidth: true
                    label: qsTrId("qtyIn")
                    text: controller.qty
                    onEdited: (t) => controller.qty = t
                }
                NumField {
                    objectName: "goodsInCost"
                    Layout.fillWidth: true
                    label: qsTrId("unitCost")
                    text: controller.unitCost
                    onEdited: (t) => controller.unitCost = t
                }
            }
            NumField {
                objectName: "goodsInPrice"
                Layout.fillWidth: true
                label: qsTrId("sellPrice")
                text: controller.sellPrice
                onEdited: (t) => controller.sellPrice = t
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Label {
                    text: qsTrId("supplier")
                    font.pixelSize: 12
                    color: AppContext.theme.onSurfaceVariant
                }
                ComboBox {
                    id: supplierBox
                    objectName: "supplierBox"
                    Layout.fillWidth: true
                    model: controller.supplierChoices
                    textRole: "label"
                    currentIndex: controller.supplierIndex
                    onActivated: (i) => controller.supplierIndex = i
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: controller.withSupplier
                NumField {
                    objectName: "goodsInPaid"
                    Layout.fillWidth: true
                    label: qsTrId("paidNow")
                    text: controller.paidNow
                    onEdited: (t) => controller.paidNow = t
                }
                Switch {
                    objectName: "fromCashSwitch"
                    Layout.alignment: Qt.AlignBottom
                    text: qsTrId("fromCash")
                    checked: controller.fromCash
                    onToggled: controller.fromCash = checked
                }
            }
            LabeledField {
                objectName: "goodsInNote"
                Layout.fillWidth: true
                label: qsTrId("note")
                text: controller.note
                onEdited: (t) => controller.note = t
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: summaryColumn.implicitHeight + 16
                radius: 8
                color: AppContext.theme.surfaceContainerHighest
                ColumnLayout {
                    id: summaryColumn
                    anchors.fill: parent
                    anchors.margins: 8
                    Label {
                        objectName: "goodsInSummary"
                        Layout.fillWidth: true
                        text: controller.summary
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "paymentLine"
                        Layout.fillWidth: true
                        visible: controller.paymentLine !== ""
                        text: controller.paymentLine
                        wrapMode: Text.Wrap
                        font.bold: true
                    }
                }
            }
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4
        DialogAction {
            objectName: "goodsInButton"
            primary: true
            iconName: "move_to_inbox"
            text: qsTrId("goodsIn")
            onClicked: {
                dialog.close()
                controller.submit()
            }
        }
        DialogAction {
            text: qsTrId("cancel")
            onClicked: dialog.close()
        }
    }
}
