import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Sozlamalar
import Zarivo.Ui

// A new store or the edit of one.
DialogFrame {
    id: dialog

    property var onSavedCallback: null
    readonly property alias controller: controller

    function openFor(store) {
        controller.open(store || {})
        dialog.open()
        nameField.focusField()
    }

    title: qsTrId(controller.isNew ? "newStore" : "editStore")
    preferredWidth: 400

    StoreEditorController {
        id: controller
        objectName: "storeEditorController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
        onSaved: {
            dialog.close()
            if (dialog.onSavedCallback)
                dialog.onSavedCallback.call(dialog)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10
        SettingField {
            id: nameField
            objectName: "storeName"
            label: qsTrId("name")
            text: controller.name
            onEdited: (t) => controller.name = t
        }
        SettingField {
            objectName: "storeAddress"
            label: qsTrId("address")
            text: controller.address
            onEdited: (t) => controller.address = t
        }
        SettingField {
            objectName: "storePhone"
            label: qsTrId("phone")
            inputMethodHints: Qt.ImhDialableCharactersOnly
            text: controller.phone
            onEdited: (t) => controller.phone = t
        }
        SwitchRow {
            objectName: "storeActive"
            visible: !controller.isNew
            title: qsTrId("active")
            checked: controller.active
            onToggled: (on) => controller.active = on
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4
        DialogAction {
            objectName: "storeSave"
            primary: true
            text: qsTrId("save")
            // Stays open on a warning or failure, so nothing typed is lost.
            onClicked: controller.save()
        }
        DialogAction {
            text: qsTrId("cancel")
            onClicked: dialog.close()
        }
    }
}
