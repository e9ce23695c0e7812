import QtQuick
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// The quantity of a cart line. `saved(qty)`, where 0 or less means removing the line; cancel
// gives nothing.
DialogFrame {
    id: dialog

    signal saved(real qty)

    function openFor(qty) {
        controller.openFor(qty)
        open()
    }

    property string _notice

    function _save() {
        dialog._notice = ""
        if (controller.save())
            dialog.close()
    }

    title: qsTrId("thQty")
    preferredWidth: 360

    onOpened: {
        value.field.forceActiveFocus()
        value.field.selectAll()
    }

    QtyDialogController {
        id: controller
        settings: AppContext.settings
        onToast: (message, kind) => {
            dialog._notice = message
            Toaster.show(message, kind)
        }
        onChanged: dialog._notice = ""
        onSaved: (qty) => dialog.saved(qty)
    }

    // A plain child rather than contentItem, which may not hold ids.
    ColumnLayout {
        anchors.fill: parent
        NumField {
            id: value
            objectName: "qtyValue"
            Layout.fillWidth: true
            text: controller.text
            field.font.pixelSize: 20
            onEdited: (text) => controller.text = text
        }
        DialogNotice {
            objectName: "notice"
            Layout.fillWidth: true
            text: dialog._notice
        }
        Connections {
            target: value.field
            function onAccepted() { dialog._save() }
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
            onClicked: dialog._save()
        }
        DialogAction {
            text: qsTrId("cancel")
            onClicked: dialog.reject()
        }
    }
}
