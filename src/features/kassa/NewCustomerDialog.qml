import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// A new customer, created on this device (works offline). `created(localId)` with the local
// row of the new customer; a failure is shown and the dialog stays open.
DialogFrame {
    id: dialog

    signal created(int localId)

    function _save() {
        if (!controller.busy && nameField.text.trim() !== "")
            controller.save(nameField.text, phoneField.text)
    }

    title: qsTrId("newCustomer")
    preferredWidth: 420
    closePolicy: controller.busy ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: {
        nameField.text = ""
        phoneField.text = ""
        controller.reset()
    }
    onOpened: nameField.forceActiveFocus()

    NewCustomerController {
        id: controller
        cart: AppContext.cart
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
        onCreated: (localId) => {
            dialog.close()
            dialog.created(localId)
        }
    }

    // A plain child rather than contentItem, which may not hold ids.
    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                text: qsTrId("name")
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
            }
            TextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                selectByMouse: true
                onAccepted: phoneField.forceActiveFocus()
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                text: qsTrId("phone")
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
            }
            TextField {
                id: phoneField
                objectName: "phoneField"
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhDialableCharactersOnly
                selectByMouse: true
                onAccepted: dialog._save()
            }
        }
        Label {
            objectName: "errorLine"
            Layout.fillWidth: true
            visible: controller.errorText !== ""
            text: controller.errorText
            wrapMode: Text.Wrap
            color: AppContext.theme.status.err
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
            iconName: "person_add"
            text: qsTrId("save")
            enabled: !controller.busy && nameField.text.trim() !== ""
            onClicked: dialog._save()
        }
        DialogAction {
            text: qsTrId("cancel")
            enabled: !controller.busy
            onClicked: dialog.reject()
        }
    }
}
