pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Tarix
import Zarivo.Ui

// A partial return of one server receipt: a quantity per line, the refund, a note.
DialogFrame {
    id: dialog
    objectName: "returnDialog"

    property var _after: null
    // A return was made; the screen's other lists follow.
    signal returned()

    function openFor(receipt, after) {
        dialog._after = after || null
        note.text = ""
        controller.openFor(receipt)
        dialog.open()
    }

    title: controller.title
    preferredWidth: 480

    ReturnDialogController {
        id: controller
        api: AppContext.api
        sync: AppContext.sync
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
        onDone: {
            dialog.close()
            if (dialog._after)
                dialog._after.call(dialog)
            dialog.returned()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "returnAll"
                text: qsTrId("all")
                flat: true
                onClicked: controller.fillAll()
            }
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.min(lineColumn.implicitHeight, 360)
            clip: true
            contentWidth: availableWidth

            ColumnLayout {
                id: lineColumn
                width: parent.width
                spacing: 8

                Repeater {
                    model: controller.lines

                    delegate: RowLayout {
                        id: lineRow

                        required property var modelData
                        required property int index

                        Layout.fillWidth: true
                        spacing: 8

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: lineRow.modelData.name
                                font.weight: Font.DemiBold
                                wrapMode: Text.Wrap
                            }
                            Label {
                                text: lineRow.modelData.soldText
                                color: AppContext.theme.onSurfaceVariant
                                font.pixelSize: 12
                            }
                        }
                        TextField {
                            objectName: "returnQty" + lineRow.index
                            Layout.preferredWidth: 110
                            placeholderText: qsTrId("returnQty")
                            text: controller.qtys[lineRow.index] ?? "0"
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            onTextEdited: controller.setQty(lineRow.index, text)
                        }
                        ToolButton {
                            objectName: "returnLineAll" + lineRow.index
                            contentItem: Icon {
                                name: "done_all"
                                size: 20
                                color: AppContext.theme.primary
                            }
                            ToolTip.visible: hovered
                            ToolTip.text: qsTrId("all")
                            onClicked: controller.fillLine(lineRow.index)
                        }
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: qsTrId("refund")
            }
            Label {
                objectName: "returnRefund"
                text: Fmt.n(controller.refund)
                font.bold: true
                color: AppContext.theme.primary
            }
        }
        TextField {
            id: note
            objectName: "returnNote"
            Layout.fillWidth: true
            placeholderText: qsTrId("note")
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            DialogAction {
                text: qsTrId("cancel")
                onClicked: dialog.close()
            }
            DialogAction {
                objectName: "makeReturnButton"
                text: qsTrId("makeReturn")
                primary: true
                enabled: !controller.busy
                Material.accent: AppContext.theme.status.err
                onClicked: controller.submit(note.text)
            }
        }
    }
}
