pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Sozlamalar
import Zarivo.Ui

// The company's employees: roles, stores, PINs and deactivation; new employees.
Item {
    id: tab

    required property var screen
    readonly property alias controller: controller

    EmployeesTabController {
        id: controller
        objectName: "employeesController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
    }
    Component.onCompleted: controller.load()

    LoadState {
        anchors.fill: parent
        loading: controller.loading
        error: controller.error
        onRetry: controller.load()
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !controller.loading && controller.error === ""
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "newEmployeeButton"
                highlighted: true
                text: qsTrId("newEmployee")
                onClicked: tab.screen.newEmployee(() => controller.load())
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyState {
                anchors.fill: parent
                visible: controller.rows.length === 0
                text: qsTrId("nothingFound")
                icon: "group"
            }
            ListView {
                objectName: "employeeList"
                anchors.fill: parent
                clip: true
                spacing: 6
                model: controller.rows
                onDragEnded: if (contentY < -80) controller.load()
                delegate: ItemDelegate {
                    id: card
                    required property var modelData
                    objectName: "employee_" + card.modelData.username
                    width: ListView.view.width
                    onClicked: menu.popup()
                    background: Rectangle {
                        radius: AppContext.theme.cardRadius
                        color: AppContext.theme.surfaceContainer
                        opacity: card.modelData.active ? 1 : 0.6
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        LetterAvatar { name: card.modelData.letterName }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                Label {
                                    Layout.fillWidth: true
                                    text: card.modelData.username
                                    font.weight: Font.DemiBold
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                Pill {
                                    text: card.modelData.roleLabel
                                    kind: card.modelData.roleTone
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: card.modelData.names !== ""
                                text: card.modelData.names
                                font.pixelSize: 12
                                elide: Text.ElideRight
                                color: AppContext.theme.onSurface
                            }
                            Label {
                                Layout.fillWidth: true
                                text: card.modelData.storesLine
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                color: AppContext.theme.onSurfaceVariant
                            }
                        }
                        ToolButton {
                            objectName: "employeeMenu"
                            contentItem: Icon { name: "more_vert"; size: 20; color: AppContext.theme.onSurfaceVariant }
                            onClicked: menu.popup()
                        }
                    }
                    Menu {
                        id: menu
                        MenuItem {
                            objectName: "setPinItem"
                            text: qsTrId("setPin")
                            onTriggered: tab.screen.askPin(card.modelData, (pin, remove) =>
                                controller.setPin(card.modelData.id, card.modelData.username, pin, remove))
                        }
                        MenuItem {
                            objectName: "deactivateItem"
                            visible: card.modelData.canDeactivate
                            height: visible ? implicitHeight : 0
                            text: qsTrId("deactivate")
                            onTriggered: tab.screen.confirmThen(controller.deactivateQuestion(card.modelData.username),
                                                                qsTrId("deactivate"),
                                                                () => controller.deactivate(card.modelData.id, card.modelData.username))
                        }
                    }
                }
            }
        }
    }
}
