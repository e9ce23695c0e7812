pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// Cash given and change for a sale paid in cash. `paid(given, change)` when paid; cancel,
// Escape and a press outside close with nothing (`rejected`).
DialogFrame {
    id: dialog

    signal paid(real given, real change)

    function openFor(total) {
        controller.openFor(total)
        open()
    }

    function _pay() {
        if (controller.canPay)
            controller.pay()
    }

    title: qsTrId("naqd") + " — " + Fmt.money(controller.total, AppContext.settings.currency)
    preferredWidth: 440

    onOpened: {
        given.field.forceActiveFocus()
        given.field.selectAll()
    }

    CashDialogController {
        id: controller
        onPaid: (given, change) => {
            dialog.close()
            dialog.paid(given, change)
        }
    }

    // A plain child rather than contentItem, which may not hold ids.
    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        NumField {
            id: given
            objectName: "cashGiven"
            Layout.fillWidth: true
            label: qsTrId("cashGiven")
            text: controller.givenText
            field.font.pixelSize: 22
            field.font.bold: true
            onEdited: (text) => controller.givenText = text
        }
        Connections {
            target: given.field
            function onAccepted() { dialog._pay() }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: controller.chips
                delegate: AbstractButton {
                    id: chip
                    required property var modelData
                    objectName: "chip" + modelData.fieldText
                    readonly property bool current: controller.givenText === modelData.fieldText
                    implicitWidth: chip.contentItem.implicitWidth + 28
                    implicitHeight: 36
                    focusPolicy: Qt.NoFocus
                    onClicked: controller.givenText = modelData.fieldText
                    background: Rectangle {
                        radius: 18
                        color: chip.current ? Qt.rgba(AppContext.theme.primary.r, AppContext.theme.primary.g,
                                                      AppContext.theme.primary.b, 0.16)
                             : chip.down ? AppContext.theme.surfaceContainerHighest : "transparent"
                        border.width: 1
                        border.color: chip.current ? AppContext.theme.primary : AppContext.theme.outline
                    }
                    contentItem: Label {
                        text: chip.modelData.label
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: chip.current ? AppContext.theme.primary : AppContext.theme.onSurface
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: changeColumn.implicitHeight + 24
            radius: AppContext.theme.cardRadius
            color: AppContext.theme.surfaceContainer

            ColumnLayout {
                id: changeColumn
                anchors.fill: parent
                anchors.margins: 12
                spacing: 2

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: qsTrId("change")
                        color: AppContext.theme.onSurfaceVariant
                    }
                    Label {
                        objectName: "changeValue"
                        text: Fmt.n(controller.change, 2)
                        font.pixelSize: 28
                        font.bold: true
                        color: controller.shortfall ? AppContext.theme.status.err : AppContext.theme.status.ok
                    }
                }
                Label {
                    objectName: "remainderLine"
                    visible: controller.shortfall
                    Layout.alignment: Qt.AlignRight
                    text: qsTrId("remainder") + ": " + Fmt.n(controller.missing, 2)
                    font.bold: true
                    color: AppContext.theme.status.err
                }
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
            enabled: controller.canPay
            onClicked: dialog._pay()
        }
        DialogAction {
            text: qsTrId("cancel")
            onClicked: dialog.reject()
        }
    }
}
