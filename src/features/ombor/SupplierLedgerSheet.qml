pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Zarivo.Core
import Zarivo.Ombor
import Zarivo.Ui

// A supplier's ledger in a bottom sheet: the balance, pay and edit, and the entries.
Drawer {
    id: sheet

    property var screen
    property var onChangedCallback: null
    readonly property alias controller: controller

    function openFor(supplier) {
        Qt.inputMethod.hide() // qmllint disable
        controller.open(supplier)
        sheet.open()
    }

    parent: T.Overlay.overlay
    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: parent ? parent.height * 0.85 : 600
    modal: true
    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surfaceContainerHigh
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary

    SupplierLedgerController {
        id: controller
        objectName: "ledgerController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            LetterAvatar { name: controller.name }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: controller.name
                    font.bold: true
                    font.pixelSize: 16
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "ledgerBalance"
                    Layout.fillWidth: true
                    text: controller.balanceText
                    color: controller.owed ? AppContext.theme.status.err : AppContext.theme.status.ok
                }
            }
            Button {
                objectName: "ledgerPay"
                visible: controller.canWrite && controller.owed
                highlighted: true
                text: qsTrId("paySupplier")
                onClicked: {
                    const supplier = controller.supplier
                    sheet.close()
                    sheet.screen.paySupplier(supplier, sheet.onChangedCallback)
                }
            }
            Button {
                objectName: "ledgerEdit"
                visible: controller.canWrite
                flat: true
                text: qsTrId("edit")
                onClicked: {
                    const supplier = controller.supplier
                    sheet.close()
                    sheet.screen.editSupplier(supplier, sheet.onChangedCallback)
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BrandLoader {
                anchors.centerIn: parent
                size: 40
                visible: controller.loading
            }
            Label {
                anchors.centerIn: parent
                visible: !controller.loading && controller.error !== ""
                text: controller.error
            }
            EmptyState {
                anchors.fill: parent
                visible: !controller.loading && controller.error === "" && controller.rows.length === 0
                text: qsTrId("nothingFound")
            }
            ListView {
                objectName: "ledgerList"
                anchors.fill: parent
                clip: true
                model: controller.rows
                delegate: ItemDelegate {
                    id: entry
                    required property var modelData
                    width: ListView.view.width
                    padding: 6
                    contentItem: RowLayout {
                        spacing: 10
                        Pill {
                            text: entry.modelData.typeLabel
                            kind: entry.modelData.tone
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                text: entry.modelData.title
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                text: entry.modelData.subtitle
                                font.pixelSize: 12
                                color: AppContext.theme.onSurfaceVariant
                                elide: Text.ElideRight
                            }
                        }
                        Label {
                            text: entry.modelData.amountText
                            font.bold: true
                            color: entry.modelData.payment ? AppContext.theme.status.ok : AppContext.theme.status.err
                        }
                    }
                }
            }
        }
    }
}
