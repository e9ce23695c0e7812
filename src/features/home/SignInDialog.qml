import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Auth
import Zarivo.Home
import Zarivo.Ui

// Ends an offline session: a password sign-in over the open till, after which the queued work goes out.
Dialog {
    id: dialog

    function start() {
        passwordField.text = ""
        open()
        if (userField.text === "")
            userField.forceActiveFocus()
        else
            passwordField.forceActiveFocus()
    }

    function submit() {
        if (!controller.busy)
            controller.submit(userField.text, passwordField.text)
    }

    LoginController {
        id: controller
        auth: AppContext.auth
        settings: AppContext.settings
        api: AppContext.api
        onToast: (message, kind) => Toaster.show(message, kind)
    }

    Connections {
        target: AppContext.auth
        function onChanged() {
            if (dialog.opened && !AppContext.auth.offlineSession)
                dialog.close()
        }
    }

    modal: true
    title: qsTrId("signInToSendTitle")
    // Popups sit in the window's overlay, outside the root that sets the theme.
    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surfaceContainerHigh
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary
    Material.primary: AppContext.theme.primary

    width: Math.min(380, parent ? parent.width - 32 : 380)

    ColumnLayout {
        width: parent.width
        spacing: 12

        TextField {
            id: userField
            objectName: "signInUser"
            Layout.fillWidth: true
            placeholderText: qsTrId("login")
            text: AppContext.auth.username
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhPreferLatin | Qt.ImhNoPredictiveText
            onAccepted: passwordField.forceActiveFocus()
        }
        TextField {
            id: passwordField
            objectName: "signInPassword"
            Layout.fillWidth: true
            placeholderText: qsTrId("password")
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            onAccepted: dialog.submit()
        }
        Label {
            objectName: "signInError"
            Layout.fillWidth: true
            visible: controller.errorText !== ""
            text: controller.errorText
            color: AppContext.theme.status.err
            wrapMode: Text.Wrap
        }
    }

    footer: DialogButtonBox {
        Button {
            text: qsTrId("cancel")
            flat: true
            onClicked: dialog.close()
        }
        Button {
            objectName: "signInSubmit"
            text: qsTrId("signin")
            highlighted: true
            enabled: !controller.busy
            onClicked: dialog.submit()
        }
    }
}
