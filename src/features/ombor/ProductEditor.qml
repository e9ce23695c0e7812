pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ombor
import Zarivo.Scanner
import Zarivo.Ui

// The product editor: name, barcode, category and unit, price and supplier; for a new product of
// a shop also its first goods in.
DialogFrame {
    id: dialog

    property var screen
    property var onSavedCallback: null
    readonly property alias controller: controller

    function openFor(product) {
        controller.open(product || {})
    }

    title: qsTrId(controller.isNew ? "newProduct" : "editProduct")
    preferredWidth: 460

    ProductEditorController {
        id: controller
        objectName: "productEditorController"
        api: AppContext.api
        auth: AppContext.auth
        sync: AppContext.sync
        settings: AppContext.settings
        onOpened: {
            dialog.open()
            if (controller.isNew)
                nameField.field.forceActiveFocus()
        }
        onSaved: if (dialog.onSavedCallback) dialog.onSavedCallback.call(dialog)
    }
    ScannerScreen {
        id: scanner
        onCodeReturned: (code) => controller.barcode = code
    }

    Flickable {
        anchors.fill: parent
        contentHeight: form.implicitHeight
        clip: true
        implicitHeight: form.implicitHeight
        ColumnLayout {
            id: form
            width: parent.width
            spacing: 10

            LabeledField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                label: qsTrId("name")
                text: controller.name
                onEdited: (t) => controller.name = t
            }
            RowLayout {
                Layout.fillWidth: true
                LabeledField {
                    objectName: "barcodeField"
                    Layout.fillWidth: true
                    label: qsTrId("barcode")
                    text: controller.barcode
                    inputMethodHints: Qt.ImhDigitsOnly
                    onEdited: (t) => controller.barcode = t
                }
                RoundButton {
                    Layout.alignment: Qt.AlignBottom
                    flat: true
                    contentItem: Icon { name: "qr_code_scanner"; size: 22; color: AppContext.theme.primary }
                    onClicked: scanner.open()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                LabeledField {
                    objectName: "categoryField"
                    Layout.fillWidth: true
                    label: qsTrId("category")
                    text: controller.category
                    onEdited: (t) => controller.category = t
                }
                ComboBox {
                    id: unitBox
                    objectName: "unitBox"
                    Layout.alignment: Qt.AlignBottom
                    model: [{ value: "DONA", label: qsTrId("unitDONA") }, { value: "KG", label: qsTrId("unitKG") }]
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: controller.unit === "KG" ? 1 : 0
                    onActivated: controller.unit = unitBox.currentValue
                }
            }
            NumField {
                objectName: "sellPriceField"
                Layout.fillWidth: true
                label: qsTrId("sellPrice")
                text: controller.sellPrice
                onEdited: (t) => controller.sellPrice = t
            }
            LabeledField {
                id: supplierField
                objectName: "supplierField"
                Layout.fillWidth: true
                label: qsTrId("supplier")
                text: controller.supplier
                onEdited: (t) => controller.supplier = t
            }
            Repeater {
                model: supplierField.field.activeFocus ? controller.suggestions : []
                delegate: ItemDelegate {
                    id: suggestion
                    required property string modelData
                    Layout.fillWidth: true
                    text: suggestion.modelData
                    onClicked: controller.supplier = suggestion.modelData
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: controller.withGoodsIn
                NumField {
                    objectName: "unitCostField"
                    Layout.fillWidth: true
                    label: qsTrId("unitCost")
                    text: controller.unitCost
                    onEdited: (t) => controller.unitCost = t
                }
                NumField {
                    objectName: "qtyInField"
                    Layout.fillWidth: true
                    label: qsTrId("qtyIn")
                    text: controller.qtyIn
                    onEdited: (t) => controller.qtyIn = t
                }
            }
            NumField {
                objectName: "paidNowField"
                Layout.fillWidth: true
                visible: controller.withGoodsIn
                label: qsTrId("paidNow")
                hint: qsTrId("unpaid") + " → " + qsTrId("supplierBalance")
                text: controller.paidNow
                onEdited: (t) => controller.paidNow = t
            }
            Rectangle {
                Layout.fillWidth: true
                visible: controller.withGoodsIn
                implicitHeight: summary.implicitHeight + 16
                radius: 8
                color: AppContext.theme.surfaceContainerHighest
                Label {
                    id: summary
                    objectName: "editorSummary"
                    anchors.fill: parent
                    anchors.margins: 8
                    text: controller.summary
                    wrapMode: Text.Wrap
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
            objectName: "saveButton"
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
