import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// The unit price of a cart line. `saved(price)` for a price of 0 or more; cancel gives nothing.
DialogFrame {
    id: dialog

    signal saved(real price)

    function openFor(price) {
        controller.openFor(price)
        open()
    }

    property string _notice

    function _save() {
        dialog._notice = ""
        if (controller.save())
            dialog.close()
    }

    title: qsTrId("thPrice")
    preferredWidth: 360

    onOpened: {
        value.field.forceActiveFocus()
        value.field.selectAll()
    }

    PriceDialogController {
        id: controller
        settings: AppContext.settings
        onToast: (message, kind) => {
            dialog._notice = message
            Toaster.show(message, kind)
        }
        onChanged: dialog._notice = ""
        onSaved: (price) => dialog.saved(price)
    }

    // A plain child rather than contentItem, which may not hold ids.
    ColumnLayout {
        anchors.fill: parent
        NumField {
            id: value
            objectName: "priceValue"
            Layout.fillWidth: true
            text: controller.text
            field.font.pixelSize: 20
            suffix: Component {
                Label {
                    text: AppContext.settings.currency
                    color: AppContext.theme.onSurfaceVariant
                }
            }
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
