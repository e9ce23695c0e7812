import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.B2b
import Zarivo.Kassa
import Zarivo.Ui

// A producer's offer, new (with its product) or existing.
DialogFrame {
    id: dialog

    property var onSavedCallback: null
    readonly property alias controller: controller

    // Opens once the product list has come for a new offer; a failure only toasts.
    function openFor(offer) {
        controller.open(offer ? offer : {})
    }

    title: controller.title
    preferredWidth: 400

    OfferEditorController {
        id: controller
        objectName: "offerEditorController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
        onOpened: dialog.open()
        onSaved: if (dialog.onSavedCallback) dialog.onSavedCallback.call(dialog)
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 10
        Label {
            visible: !controller.isNew
            Layout.fillWidth: true
            text: controller.productName
            font.bold: true
            wrapMode: Text.Wrap
        }
        Label {
            visible: controller.isNew
            text: qsTrId("product")
            font.pixelSize: 12
            color: AppContext.theme.onSurfaceVariant
        }
        ComboBox {
            objectName: "offerProduct"
            visible: controller.isNew
            Layout.fillWidth: true
            model: controller.productLabels
            currentIndex: controller.productIndex
            displayText: currentIndex < 0 ? "—" : currentText
            onActivated: (i) => controller.productIndex = i
        }
        NumField {
            objectName: "offerPrice"
            Layout.fillWidth: true
            label: qsTrId("wholesalePrice")
            text: controller.price
            onEdited: (t) => controller.price = t
        }
        NumField {
            objectName: "offerMinQty"
            Layout.fillWidth: true
            label: qsTrId("minQty")
            text: controller.minQty
            onEdited: (t) => controller.minQty = t
        }
        TextField {
            objectName: "offerRegion"
            Layout.fillWidth: true
            placeholderText: qsTrId("region")
            text: controller.region
            onTextEdited: controller.region = text
        }
        Switch {
            objectName: "offerActive"
            text: qsTrId("active")
            checked: controller.active
            onToggled: controller.active = checked
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4
        DialogAction {
            objectName: "saveOffer"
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
