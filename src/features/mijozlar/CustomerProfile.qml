pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Templates as T
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Mijozlar
import Zarivo.Ui

// A customer's profile as a bottom sheet: money at a glance, the actions, purchases and the ledger.
Drawer {
    id: sheet

    property var customer: ({})
    property bool manager: false
    property string tab: "purchases"

    signal payDebt(var customer)
    signal topup(var customer)
    signal edit(var customer)
    signal deactivated()

    function show(c) {
        sheet.customer = c
        sheet.tab = "purchases"
        controller.load(c.id)
        sheet.open()
    }

    objectName: "customerProfile"
    parent: T.Overlay.overlay
    edge: Qt.BottomEdge
    width: parent ? parent.width : 400
    height: parent ? parent.height * 0.9 : 600
    dragMargin: 0
    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surfaceContainer
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary

    CustomerProfileController {
        id: controller
        objectName: "profileController"
        api: AppContext.api
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
        onDeactivated: {
            sheet.close()
            sheet.deactivated()
        }
    }
    ConfirmDialog {
        id: confirm
        onFinished: (confirmed) => { if (confirmed) controller.deactivate(sheet.customer.name) }
    }
    ReceiptPreview {
        id: receiptPreview
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 40
            height: 4
            radius: 2
            color: AppContext.theme.outlineVariant
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            LetterAvatar {
                name: sheet.customer.name || ""
                size: 48
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "profileName"
                    Layout.fillWidth: true
                    text: sheet.customer.name || ""
                    font.pixelSize: 18
                    font.bold: true
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    text: (sheet.customer.phone ? sheet.customer.phone : "—")
                          + (sheet.customer.active === false ? " · " + qsTrId("inactive") : "")
                    color: AppContext.theme.onSurfaceVariant
                    elide: Text.ElideRight
                }
            }
            BalanceColumn {
                debt: sheet.customer.debt || 0
                balance: sheet.customer.balance || 0
            }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Button {
                objectName: "payDebtButton"
                visible: (sheet.customer.debt || 0) > 0
                highlighted: true
                text: qsTrId("payDebt")
                onClicked: { sheet.close(); sheet.payDebt(sheet.customer) }
            }
            Button {
                objectName: "topupButton"
                text: qsTrId("topup")
                onClicked: { sheet.close(); sheet.topup(sheet.customer) }
            }
            Button {
                objectName: "editButton"
                flat: true
                text: qsTrId("edit")
                onClicked: { sheet.close(); sheet.edit(sheet.customer) }
            }
            ToolButton {
                objectName: "profileCallButton"
                visible: !!sheet.customer.phone
                contentItem: Icon { name: "call"; size: 20; color: AppContext.theme.primary }
                ToolTip.visible: hovered
                ToolTip.text: qsTrId("callLabel")
                onClicked: Qt.openUrlExternally(sheet.customer.tel)
            }
            ToolButton {
                objectName: "deactivateButton"
                visible: sheet.manager && sheet.customer.active !== false
                enabled: !controller.busy
                contentItem: Icon { name: "person_off"; size: 20; color: AppContext.theme.status.err }
                ToolTip.visible: hovered
                ToolTip.text: qsTrId("deactivate")
                onClicked: confirm.ask(qsTrId("deactivate") + ": " + sheet.customer.name + "?", qsTrId("deactivate"))
            }
        }
        TabsBar {
            objectName: "profileTabs"
            Layout.fillWidth: true
            tabs: [{ value: "purchases", label: qsTrId("purchases") }, { value: "ledger", label: qsTrId("moneyLedger") }]
            selected: sheet.tab
            onChosen: (value) => sheet.tab = value
        }
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            visible: controller.loading
            running: visible
        }
        ColumnLayout {
            Layout.fillWidth: true
            visible: !controller.loading && controller.error !== ""
            Label {
                objectName: "profileError"
                Layout.fillWidth: true
                text: controller.error
                wrapMode: Text.Wrap
                color: AppContext.theme.status.err
            }
            OutlinedButton {
                text: qsTrId("refresh")
                onClicked: controller.load(sheet.customer.id)
            }
        }
        GridLayout {
            Layout.fillWidth: true
            visible: sheet.tab === "purchases" && !controller.loading && controller.error === ""
            columns: 2
            columnSpacing: 12
            StatTile {
                objectName: "purchasesTile"
                Layout.fillWidth: true
                label: qsTrId("purchases")
                value: String(controller.purchaseCount)
                subtitle: controller.purchaseCount > 0 ? qsTrId("lastSale") + ": " + controller.lastSale : ""
            }
            StatTile {
                Layout.fillWidth: true
                label: qsTrId("totalPurchases")
                value: controller.purchaseTotal
                subtitle: qsTrId("creditPurchases") + ": " + controller.creditTotal
            }
        }
        EmptyState {
            objectName: "profileEmpty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !controller.loading && controller.error === ""
                     && (sheet.tab === "purchases" ? controller.receipts.length === 0 : controller.ledger.length === 0)
            text: sheet.tab === "purchases" ? qsTrId("noReceipts") : qsTrId("nothingFound")
        }
        ListView {
            id: receiptRows
            objectName: "receiptRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: sheet.tab === "purchases" && !controller.loading && controller.error === "" && count > 0
            clip: true
            spacing: 4
            model: controller.receipts
            delegate: RowLayout {
                id: receiptRow
                required property var modelData
                width: receiptRows.width
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label { Layout.fillWidth: true; text: receiptRow.modelData.title; font.weight: Font.DemiBold; elide: Text.ElideRight }
                    Label { Layout.fillWidth: true; text: receiptRow.modelData.when; font.pixelSize: 12; color: AppContext.theme.onSurfaceVariant }
                    Label { Layout.fillWidth: true; text: receiptRow.modelData.lines; font.pixelSize: 12; elide: Text.ElideRight; color: AppContext.theme.onSurfaceVariant }
                }
                ToolButton {
                    contentItem: Icon { name: "print"; size: 20; color: AppContext.theme.onSurface }
                    ToolTip.visible: hovered
                    ToolTip.text: qsTrId("print")
                    onClicked: receiptPreview.show(receiptRow.modelData.receipt, false)
                }
            }
        }
        ListView {
            id: ledgerRows
            objectName: "ledgerRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: sheet.tab === "ledger" && !controller.loading && controller.error === "" && count > 0
            clip: true
            spacing: 4
            model: controller.ledger
            delegate: RowLayout {
                id: entryRow
                required property var modelData
                width: ledgerRows.width
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Pill { kind: entryRow.modelData.pillKind; text: qsTrId(entryRow.modelData.pillKey) }
                        Label {
                            Layout.fillWidth: true
                            text: (entryRow.modelData.whatKey !== "" ? qsTrId(entryRow.modelData.whatKey) + (entryRow.modelData.title !== "" ? " · " : "") : "") + entryRow.modelData.title
                            elide: Text.ElideRight
                        }
                    }
                    Label { Layout.fillWidth: true; text: entryRow.modelData.subtitle; font.pixelSize: 12; color: AppContext.theme.onSurfaceVariant }
                }
                Label {
                    text: entryRow.modelData.sign + entryRow.modelData.amount
                    font.bold: true
                    color: entryRow.modelData.tone === "ok" ? AppContext.theme.status.ok : AppContext.theme.status.err
                }
            }
        }
    }
}
