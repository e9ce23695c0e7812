import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Home

// The PIN of the employee who takes over the till.
Dialog {
    id: dialog

    property var user: ({})
    signal confirmed(int userId, string pin)

    function openFor(u) {
        user = u
        pinField.text = ""
        open()
        pinField.forceActiveFocus()
    }

    modal: true
    title: user.username || ""
    // Popups sit in the window's overlay, outside the root that sets the theme.
    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surfaceContainerHigh
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary
    Material.primary: AppContext.theme.primary

    width: 340

    TextField {
        id: pinField
        width: parent.width
        placeholderText: qsTrId("pin")
        echoMode: TextInput.Password
        maximumLength: 6
        inputMethodHints: Qt.ImhDigitsOnly
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
        onAccepted: dialog.accept()
    }

    footer: DialogButtonBox {
        Button {
            text: qsTrId("cancel")
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            text: qsTrId("switchCashier")
            highlighted: true
            onClicked: dialog.accept()
        }
    }
    onAccepted: confirmed(user.id, pinField.text)
}
