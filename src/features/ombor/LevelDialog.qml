import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ombor
import Zarivo.Ui

// The low-stock level of one stock row.
DialogFrame {
    id: dialog

    property var onDoneCallback: null
    readonly property alias controller: controller

    function openFor(stockRow) {
        controller.open(stockRow)
        dialog.open()
        levelField.field.forceActiveFocus()
    }

    title: qsTrId("lowStockLevel")
    preferredWidth: 360

    LowStockLevelController {
        id: controller
        objectName: "levelController"
        api: AppContext.api
        auth: AppContext.auth
        sync: AppContext.sync
        settings: AppContext.settings
        onSaved: if (dialog.onDoneCallback) dialog.onDoneCallback.call(dialog)
    }

    NumField {
        id: levelField
        objectName: "levelField"
        anchors.left: parent.left
        anchors.right: parent.right
        label: qsTrId("lowStockLevel")
        text: controller.level
        onEdited: (t) => controller.level = t
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4
        DialogAction {
            objectName: "levelSave"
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
