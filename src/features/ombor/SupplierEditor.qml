import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ombor
import Zarivo.Ui

// A new supplier or the edit of one.
DialogFrame {
    id: dialog

    property var onSavedCallback: null
    readonly property alias controller: controller

    function openFor(supplier) {
        controller.open(supplier || {})
        dialog.open()
        nameField.field.forceActiveFocus()
    }

    title: qsTrId(controller.isNew ? "newSupplier" : "edit")
    preferredWidth: 400

    SupplierEditorController {
        id: controller
        objectName: "supplierEditorController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
        onSaved: if (dialog.onSavedCallback) dialog.onSavedCallback.call(dialog)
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
            LabeledField {
                id: nameField
                objectName: "supplierName"
                Layout.fillWidth: true
                label: qsTrId("name")
                text: controller.name
                onEdited: (t) => controller.name = t
            }
            LabeledField {
                objectName: "supplierCategory"
                Layout.fillWidth: true
                label: qsTrId("whatBrings")
                text: controller.category
                onEdited: (t) => controller.category = t
            }
            LabeledField {
                objectName: "supplierPhone"
                Layout.fillWidth: true
                label: qsTrId("phone")
                inputMethodHints: Qt.ImhDialableCharactersOnly
                text: controller.phone
                onEdited: (t) => controller.phone = t
            }
            LabeledField {
                objectName: "supplierAddress"
                Layout.fillWidth: true
                label: qsTrId("address")
                text: controller.address
                onEdited: (t) => controller.address = t
            }
            LabeledField {
                objectName: "supplierNote"
                Layout.fillWidth: true
                label: qsTrId("note")
                text: controller.note
                onEdited: (t) => controller.note = t
            }
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4
        DialogAction {
            objectName: "supplierSave"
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
