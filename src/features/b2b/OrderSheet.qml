pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Zarivo.Core
import Zarivo.B2b
import Zarivo.Ui

// One order in a bottom sheet: its stages, details, lines and the actions of the user's side.
Drawer {
    id: sheet

    property var onChangedCallback: null
    readonly property alias controller: controller

    function openFor(order) {
        Qt.inputMethod.hide() // qmllint disable
        controller.open(order)
        sheet.height = sheet.parent ? sheet.parent.height * 0.85 : 600
        sheet.open()
    }

    parent: T.Overlay.overlay
    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: parent ? parent.height * 0.85 : 600
    modal: true
    focus: true
    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surfaceContainerHigh
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary

    OrderDetailController {
        id: controller
        objectName: "orderDetailController"
        api: AppContext.api
        auth: AppContext.auth
        sync: AppContext.sync
        settings: AppContext.settings
        onChanged: {
            sheet.close()
            if (sheet.onChangedCallback)
                sheet.onChangedCallback.call(sheet)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        // A grip: dragging it up opens the sheet to 95 %.
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 40
            height: 4
            radius: 2
            color: AppContext.theme.onSurfaceVariant
            opacity: 0.5
            DragHandler {
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                onTranslationChanged: if (translation.y < -20 && sheet.parent) sheet.height = sheet.parent.height * 0.95
            }
        }
        Label {
            objectName: "orderTitle"
            Layout.fillWidth: true
            text: controller.title
            font.bold: true
            font.pixelSize: 18
            elide: Text.ElideRight
        }
        Flow {
            Layout.fillWidth: true
            spacing: 4
            Pill {
                visible: controller.cancelled
                text: qsTrId("statusCANCELLED")
                kind: "hard"
            }
            Repeater {
                model: controller.cancelled ? [] : controller.stages
                delegate: Row {
                    id: stage
                    required property var modelData
                    required property int index
                    spacing: 4
                    Label {
                        visible: stage.index > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: "→"
                        color: AppContext.theme.onSurfaceVariant
                    }
                    Pill {
                        text: stage.modelData.label
                        kind: stage.modelData.tone
                        dot: stage.modelData.dot
                    }
                }
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: details.implicitHeight
            clip: true
            ColumnLayout {
                id: details
                width: parent.width
                spacing: 6
                Repeater {
                    model: controller.facts
                    delegate: KvRow {
                        required property var modelData
                        Layout.fillWidth: true
                        label: modelData.label
                        value: modelData.value
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: AppContext.theme.outlineVariant }
                Repeater {
                    model: controller.lines
                    delegate: RowLayout {
                        id: line
                        required property var modelData
                        Layout.fillWidth: true
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                text: line.modelData.name
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Label {
                                text: line.modelData.line
                                font.pixelSize: 12
                                color: AppContext.theme.onSurfaceVariant
                            }
                        }
                        Label { text: line.modelData.totalText; font.bold: true }
                    }
                }
                Label {
                    objectName: "orderTotal"
                    Layout.alignment: Qt.AlignRight
                    text: controller.totalText
                    font.bold: true
                    font.pixelSize: 16
                }
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: controller.actions
                delegate: Row {
                    id: actionSlot
                    required property var modelData
                    readonly property bool cancelling: actionSlot.modelData.action === "cancel"
                    Button {
                        objectName: "orderAction_" + actionSlot.modelData.action
                        visible: !actionSlot.cancelling
                        highlighted: true
                        enabled: !controller.busy
                        text: actionSlot.modelData.label
                        onClicked: controller.act(actionSlot.modelData.action)
                    }
                    OutlinedButton {
                        objectName: actionSlot.cancelling ? "orderAction_cancel" : ""
                        visible: actionSlot.cancelling
                        enabled: !controller.busy
                        tint: AppContext.theme.status.err
                        text: actionSlot.modelData.label
                        onClicked: confirm.ask(controller.cancelQuestion(), qsTrId("cancelOrder"))
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: confirm
        objectName: "cancelConfirm"
        onFinished: (ok) => { if (ok) controller.act("cancel") }
    }
}
