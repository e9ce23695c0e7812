import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// Sets or removes an employee's PIN; the result goes to the callback as (pin, remove).
DialogFrame {
    id: dialog

    property var onResultCallback: null

    function openFor(employee) {
        dialog.title = qsTrId("setPin") + " — " + employee.username
        pinField.text = ""
        dialog.open()
        pinField.forceActiveFocus()
    }
    function finish(remove) {
        const pin = pinField.text
        dialog.close()
        if (dialog.onResultCallback)
            dialog.onResultCallback.call(dialog, pin, remove)
    }

    preferredWidth: 380

    ColumnLayout {
        anchors.fill: parent
        spacing: 10
        Label {
            Layout.fillWidth: true
            text: qsTrId("pinHint")
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppContext.theme.onSurfaceVariant
        }
        TextField {
            id: pinField
            objectName: "pinInput"
            Layout.fillWidth: true
            placeholderText: "1234"
            echoMode: TextInput.Password
            maximumLength: 6
            inputMethodHints: Qt.ImhDigitsOnly
            onAccepted: dialog.finish(false)
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4
        DialogAction {
            objectName: "pinSave"
            primary: true
            text: qsTrId("save")
            onClicked: dialog.finish(false)
        }
        DialogAction {
            objectName: "pinRemove"
            text: qsTrId("removePin")
            onClicked: dialog.finish(true)
        }
        DialogAction {
            objectName: "pinCancel"
            text: qsTrId("cancel")
            onClicked: dialog.close()
        }
    }
}
