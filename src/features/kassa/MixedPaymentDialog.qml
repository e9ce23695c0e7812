pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// A sale paid by several methods. `paid(payments)` with [{method, amount}] (amounts as money
// text) once the amounts add up to the total; cancel closes with nothing (`rejected`).
DialogFrame {
    id: dialog

    signal paid(var payments)

    property string _warning

    function openFor(total, hasCustomer) {
        controller.openFor(total, hasCustomer)
        dialog._warning = ""
        open()
    }

    function _pay() {
        dialog._warning = ""
        controller.pay()
    }

    title: qsTrId("mixedTitle") + " — " + Fmt.money(controller.total, AppContext.settings.currency)
    preferredWidth: 460

    onOpened: {
        const first = rows.itemAt(0)
        if (first) {
            first.input.forceActiveFocus()
            first.input.selectAll()
        }
    }

    MixedPaymentController {
        id: controller
        settings: AppContext.settings
        onToast: (message, kind) => {
            dialog._warning = message
            Toaster.show(message, kind)
        }
        onPaid: (payments) => {
            dialog.close()
            dialog.paid(payments)
        }
        onChanged: dialog._warning = ""
    }

    // A plain child rather than contentItem, which may not hold ids.
    Flickable {
        anchors.fill: parent
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 6

            Repeater {
                id: rows
                model: controller.methods
                delegate: RowLayout {
                    id: row
                    required property string modelData
                    required property int index
                    property alias input: amountField
                    Layout.fillWidth: true
                    spacing: 12

                    Label {
                        Layout.preferredWidth: 120
                        Layout.maximumWidth: 120
                        text: qsTrId(row.modelData.toLowerCase())
                        elide: Text.ElideRight
                        font.bold: Fmt.toDouble(amountField.text) > 0
                    }
                    TextField {
                        id: amountField
                        objectName: "amount" + row.modelData
                        Layout.fillWidth: true
                        text: controller.amounts[row.index]
                        inputMethodHints: Qt.ImhFormattedNumbersOnly | Qt.ImhNoPredictiveText
                        horizontalAlignment: TextInput.AlignRight
                        selectByMouse: true
                        onTextEdited: controller.setAmount(row.index, text)
                        // A tap selects the whole amount, so that typing replaces it.
                        onReleased: selectAll()
                        onActiveFocusChanged: if (activeFocus) selectAll()
                        onAccepted: dialog._pay()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Label {
                    Layout.fillWidth: true
                    text: qsTrId("remainder")
                    color: AppContext.theme.onSurfaceVariant
                }
                Label {
                    objectName: "remainderValue"
                    text: Fmt.n(controller.remainder, 2)
                    font.pixelSize: 22
                    font.bold: true
                    color: controller.settled ? AppContext.theme.status.ok : AppContext.theme.status.err
                }
            }
            DialogNotice {
                objectName: "notice"
                Layout.fillWidth: true
                text: dialog._warning
            }
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4

        DialogAction {
            objectName: "payButton"
            primary: true
            iconName: "payments"
            text: qsTrId("pay")
            onClicked: dialog._pay()
        }
        DialogAction {
            text: qsTrId("cancel")
            onClicked: dialog.reject()
        }
    }
}
