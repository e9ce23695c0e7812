import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// A discount on a line or on the whole cart, as an amount or a percentage of the base.
// `applied(amount, note)`; removing the discount gives (0, ""); cancel gives nothing.
DialogFrame {
    id: dialog

    signal applied(real amount, string note)

    function openFor(base, current, withNote, note) {
        controller.openFor(base, current, withNote === true, note === undefined ? "" : note)
        open()
    }

    title: qsTrId("discount") + " — " + Fmt.n(controller.base)
    preferredWidth: 440

    onOpened: {
        value.field.forceActiveFocus()
        value.field.selectAll()
    }

    DiscountDialogController {
        id: controller
        onApplied: (amount, note) => {
            dialog.close()
            dialog.applied(amount, note)
        }
    }

    // A plain child rather than contentItem, which may not hold ids.
    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        // Amount or percent, as one two-way switch.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 40
            radius: 20
            color: "transparent"
            border.width: 1
            border.color: AppContext.theme.outline

            RowLayout {
                anchors.fill: parent
                anchors.margins: 1
                spacing: 0

                SegmentButton {
                    objectName: "modeSum"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    text: qsTrId("discountSum")
                    selected: !controller.percent
                    onClicked: controller.percent = false
                }
                SegmentButton {
                    objectName: "modePercent"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    text: qsTrId("discountPercent")
                    selected: controller.percent
                    onClicked: controller.percent = true
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            NumField {
                id: value
                objectName: "discountValue"
                Layout.fillWidth: true
                text: controller.valueText
                field.font.pixelSize: 20
                onEdited: (text) => controller.valueText = text
            }
            Label {
                text: controller.percent ? "%" : AppContext.settings.currency
                font.pixelSize: 18
                color: AppContext.theme.onSurfaceVariant
            }
        }
        Connections {
            target: value.field
            function onAccepted() { controller.save() }
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: controller.withNote
            spacing: 4

            Label {
                text: qsTrId("discountNote")
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
            }
            TextField {
                objectName: "discountNote"
                Layout.fillWidth: true
                maximumLength: controller.noteLimit
                text: controller.note
                selectByMouse: true
                onTextEdited: controller.note = text
                onAccepted: controller.save()
            }
        }

        Label {
            id: summary
            objectName: "summary"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            // No minus before a discount that shows as 0.
            readonly property string _amount: Fmt.n(controller.discount)
            text: qsTrId("discount") + ": " + (summary._amount === "0" ? "" : "-") + summary._amount + " → "
                  + qsTrId("total") + ": " + Fmt.n(controller.after)
            font.bold: true
            color: controller.discount > 0 ? AppContext.theme.status.ok : AppContext.theme.onSurfaceVariant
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
            onClicked: controller.save()
        }
        DialogAction {
            text: qsTrId("cancel")
            onClicked: dialog.reject()
        }
        DialogAction {
            objectName: "removeButton"
            text: qsTrId("removeDiscount")
            onClicked: controller.remove()
        }
    }
}
