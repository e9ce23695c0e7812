pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ombor
import Zarivo.Ui

// The suppliers tab: what the shop owes them, and one card per supplier.
Item {
    id: tab

    required property var screen
    readonly property alias controller: controller

    SuppliersTabController {
        id: controller
        objectName: "suppliersController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
    }
    Component.onCompleted: controller.load()

    BrandLoader {
        anchors.centerIn: parent
        size: 40
        visible: controller.loading
    }
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: !controller.loading && controller.error !== ""
        spacing: 12
        Label {
            objectName: "suppliersError"
            Layout.fillWidth: true
            text: controller.error
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        OutlinedButton {
            Layout.alignment: Qt.AlignHCenter
            text: qsTrId("refresh")
            iconName: "refresh"
            onClicked: controller.load()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !controller.loading && controller.error === ""
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            StatTile {
                objectName: "supplierDebtTile"
                Layout.fillWidth: true
                label: qsTrId("supplierDebt")
                value: controller.debtText
                valueColor: controller.debt > 0 ? AppContext.theme.status.err : AppContext.theme.status.ok
            }
            Button {
                objectName: "newSupplierButton"
                visible: controller.canWrite
                highlighted: true
                text: qsTrId("newSupplier")
                onClicked: tab.screen.editSupplier({}, () => controller.load())
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyState {
                anchors.fill: parent
                visible: controller.rows.length === 0
                text: qsTrId("noSuppliers")
                icon: "local_shipping"
            }
            ListView {
                objectName: "supplierList"
                anchors.fill: parent
                clip: true
                spacing: 6
                model: controller.rows
                onDragEnded: if (contentY < -80) controller.load()
                delegate: ItemDelegate {
                    id: card
                    required property var modelData
                    width: ListView.view.width
                    onClicked: tab.screen.supplierLedger(card.modelData.record, () => controller.load())
                    background: Rectangle {
                        radius: AppContext.theme.cardRadius
                        color: AppContext.theme.surfaceContainer
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        LetterAvatar { name: card.modelData.name }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                text: card.modelData.name
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: card.modelData.subtitle !== ""
                                text: card.modelData.subtitle
                                font.pixelSize: 12
                                color: AppContext.theme.onSurfaceVariant
                                elide: Text.ElideRight
                            }
                        }
                        Pill {
                            Layout.maximumWidth: 140
                            visible: card.modelData.pillText !== ""
                            text: card.modelData.pillText
                            kind: card.modelData.pillTone
                        }
                    }
                }
            }
        }
    }
}
