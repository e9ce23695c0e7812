pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Scanner
import Zarivo.Tarix
import Zarivo.Ui

// The store's past business: receipts with their sheet and returns, returns, expenses, shifts
// and stock movements. `sub` is the route's tab name or receipt id.
Item {
    id: screen
    objectName: "tarixScreen"

    property string sub: ""
    readonly property alias controller: tarix

    onSubChanged: {
        screen._pendingAfter = null
        tarix.handleSub(screen.sub)
    }
    Component.onCompleted: tarix.handleSub(screen.sub)

    TarixController {
        id: tarix
        api: AppContext.api
        auth: AppContext.auth
        sync: AppContext.sync
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
        onReceiptOpened: receipt => sheet.openFor(receipt, screen._pendingAfter)
        onReturnRequested: receipt => returnDialog.openFor(receipt, screen._pendingAfter)
        onExpenseDone: expensesList.reload()
        onShiftReopened: today.reload()
    }
    // The after-action of the receipt being fetched.
    property var _pendingAfter: null

    function findAndReturn(code) {
        screen._pendingAfter = () => receiptsList.reload()
        tarix.findAndReturn(code)
    }
    function openReceipt(id, after) {
        screen._pendingAfter = after || null
        tarix.openReceiptById(id)
    }

    DocumentPrinter {
        id: docPrinter
        printer: AppContext.printer
        settings: AppContext.settings
        auth: AppContext.auth
    }

    EmptyState {
        objectName: "tarixNoStore"
        anchors.fill: parent
        visible: !tarix.hasStore
        text: qsTrId("noStores")
        icon: "store"
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        visible: tarix.hasStore

        PageHead {
            Layout.fillWidth: true
            title: qsTrId("navTarix")
        }
        TabsBar {
            objectName: "tarixTabs"
            Layout.fillWidth: true
            tabs: tarix.tabs
            selected: tarix.tab
            onChosen: value => tarix.tab = value
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tarix.tabIndex

            // Receipts.
            ColumnLayout {
                spacing: 8

                Flow {
                    Layout.fillWidth: true
                    spacing: 8

                    DateChip {
                        objectName: "receiptDate"
                        date: tarix.receiptDate
                        onPicked: date => tarix.setReceiptDate(date)
                    }
                    TextField {
                        id: numberField
                        objectName: "receiptNumber"
                        width: 200
                        placeholderText: qsTrId("enterReceiptNo")
                        onAccepted: tarix.submitNumber(text)
                    }
                    ToolButton {
                        objectName: "scanReceipt"
                        contentItem: Icon {
                            name: "qr_code_scanner"
                            color: AppContext.theme.primary
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: qsTrId("scanReceipt")
                        onClicked: screen.openScanner()
                    }
                }
                PagedList {
                    id: receiptsList
                    objectName: "receiptsList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    path: "/receipts/"
                    query: tarix.receiptsQuery
                    reloadKey: tarix.receiptsKey
                    emptyText: qsTrId("noReceipts")
                    emptyIcon: "receipt_long"

                    delegate: ItemDelegate {
                        id: receiptRow
                        required property var item
                        required property int index
                        objectName: "receiptRow" + index
                        width: ListView.view ? ListView.view.width : 0
                        onClicked: sheet.openFor(receiptRow.item, () => receiptsList.reload())

                        contentItem: ColumnLayout {
                            spacing: 4
                            RowLayout {
                                Layout.fillWidth: true
                                Label {
                                    text: receiptRow.item.number || ""
                                    font.bold: true
                                    elide: Text.ElideRight
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: Fmt.dateTime(receiptRow.item.sold_at)
                                    color: AppContext.theme.onSurfaceVariant
                                    font.pixelSize: 12
                                }
                                Label {
                                    text: Fmt.n(receiptRow.item.total)
                                    font.bold: true
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: tarix.receiptLine(receiptRow.item)
                                color: tarix.profitOf(receiptRow.item) < 0 ? AppContext.theme.status.warn : AppContext.theme.onSurfaceVariant
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                            }
                            PayChips {
                                Layout.fillWidth: true
                                model: tarix.payChips(receiptRow.item.payments || [])
                            }
                        }
                    }
                }
            }

            // Returns.
            PagedList {
                id: returnsList
                objectName: "returnsList"
                path: "/returns/"
                query: tarix.storeQuery
                emptyText: qsTrId("nothingFound")

                delegate: ItemDelegate {
                    id: returnRow
                    required property var item
                    required property int index
                    width: ListView.view ? ListView.view.width : 0
                    onClicked: screen.openReceipt(returnRow.item.receipt, () => returnsList.reload())

                    contentItem: ColumnLayout {
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                text: returnRow.item.number || ""
                                font.bold: true
                            }
                            Label {
                                Layout.fillWidth: true
                                text: Fmt.dateTime(returnRow.item.returned_at)
                                color: AppContext.theme.onSurfaceVariant
                                font.pixelSize: 12
                            }
                            Label {
                                text: Fmt.n(returnRow.item.total)
                                font.bold: true
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: tarix.returnLine(returnRow.item)
                            color: AppContext.theme.onSurfaceVariant
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            // Expenses.
            ColumnLayout {
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    DateChip {
                        objectName: "expenseDate"
                        date: tarix.expenseDate
                        onPicked: date => tarix.setExpenseDate(date)
                    }
                    Item { Layout.fillWidth: true }
                    OutlinedButton {
                        objectName: "newExpenseButton"
                        text: qsTrId("newExpense")
                        iconName: "add"
                        onClicked: expenseDialog.start()
                    }
                }
                PagedList {
                    id: expensesList
                    objectName: "expensesList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    path: "/expenses/"
                    query: tarix.expensesQuery
                    reloadKey: tarix.expenseDate
                    emptyText: qsTrId("nothingFound")

                    delegate: ItemDelegate {
                        id: expenseRow
                        required property var item
                        required property int index
                        width: ListView.view ? ListView.view.width : 0

                        contentItem: RowLayout {
                            spacing: 8
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: expenseRow.item.title || ""
                                    font.weight: Font.DemiBold
                                    elide: Text.ElideRight
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: Fmt.dateTime(expenseRow.item.spent_at)
                                          + ((expenseRow.item.user_name || "") !== "" ? " · " + expenseRow.item.user_name : "")
                                    color: AppContext.theme.onSurfaceVariant
                                    font.pixelSize: 12
                                    elide: Text.ElideRight
                                }
                            }
                            Label {
                                text: "-" + Fmt.n(expenseRow.item.amount)
                                font.bold: true
                                color: AppContext.theme.status.warn
                            }
                        }
                    }
                }
            }

            // Shifts.
            ColumnLayout {
                spacing: 8

                AsyncDataModel {
                    id: today
                    api: AppContext.api
                    lang: AppContext.settings.lang
                    path: tarix.hasStore ? "/reports/daily/" : ""
                    query: tarix.todayQuery
                }
                SectionCard {
                    Layout.fillWidth: true
                    ColumnLayout {
                        width: parent.width
                        spacing: 6
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                text: qsTrId("cashDrawer")
                                font.bold: true
                            }
                            Pill {
                                text: Fmt.date(Fmt.isoDate())
                                kind: "info"
                            }
                            Item { Layout.fillWidth: true }
                            OutlinedButton {
                                objectName: "shiftsCloseShift"
                                text: qsTrId("closeShift")
                                iconName: "lock"
                                onClicked: shiftDialog.start()
                            }
                        }
                        Label {
                            visible: today.error !== ""
                            text: today.error
                            color: AppContext.theme.status.err
                        }
                        KvRow {
                            Layout.fillWidth: true
                            visible: today.ready
                            label: qsTrId("cashSales")
                            value: Fmt.money(tarix.cashSales(today.result || {}))
                        }
                        KvRow {
                            Layout.fillWidth: true
                            visible: today.ready
                            label: qsTrId("returns")
                            value: "− " + Fmt.money(today.ready ? today.result.returns_total : 0)
                            valueColor: AppContext.theme.status.warn
                        }
                        KvRow {
                            Layout.fillWidth: true
                            visible: today.ready
                            label: qsTrId("expenses")
                            value: "− " + Fmt.money(today.ready ? today.result.expenses : 0)
                            valueColor: AppContext.theme.status.warn
                        }
                        KvRow {
                            objectName: "todayExpectedCash"
                            Layout.fillWidth: true
                            visible: today.ready
                            label: qsTrId("expectedCash")
                            value: Fmt.money(today.ready ? today.result.cash_expected : 0)
                            bold: true
                            valueColor: AppContext.theme.primary
                        }
                    }
                }
                PagedList {
                    id: shiftsList
                    objectName: "shiftsList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    path: "/shifts/"
                    query: tarix.storeQuery
                    reloadKey: tarix.shiftsCounter
                    emptyText: qsTrId("nothingFound")

                    delegate: ItemDelegate {
                        id: shiftRow
                        required property var item
                        required property int index
                        width: ListView.view ? ListView.view.width : 0

                        contentItem: ColumnLayout {
                            spacing: 4
                            RowLayout {
                                Layout.fillWidth: true
                                Label {
                                    text: Fmt.date(shiftRow.item.date)
                                    font.bold: true
                                }
                                Pill {
                                    text: shiftRow.item.reopened_at ? qsTrId("open") : qsTrId("alreadyClosed")
                                    kind: shiftRow.item.reopened_at ? "info" : "good"
                                }
                                Item { Layout.fillWidth: true }
                                Button {
                                    objectName: "reopen" + shiftRow.index
                                    visible: tarix.canReopen && !shiftRow.item.reopened_at
                                    flat: true
                                    text: qsTrId("reopen")
                                    onClicked: tarix.reopenShift(shiftRow.item.id, shiftRow.item.date)
                                }
                                Pill {
                                    text: tarix.diffText(shiftRow.item.diff)
                                    kind: tarix.diffKind(shiftRow.item.diff)
                                }
                            }
                            KvRow {
                                Layout.fillWidth: true
                                label: qsTrId("expectedCash")
                                value: Fmt.n(shiftRow.item.expected_cash)
                            }
                            KvRow {
                                Layout.fillWidth: true
                                label: qsTrId("countedCash")
                                value: Fmt.n(shiftRow.item.counted_cash)
                                bold: true
                            }
                            Label {
                                Layout.fillWidth: true
                                text: tarix.shiftLine(shiftRow.item)
                                color: AppContext.theme.onSurfaceVariant
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                                maximumLineCount: 4
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }

            MovementsTab {
                objectName: "tarixMovements"
            }
        }
    }

    ReceiptSheet {
        id: sheet
        controller: tarix
        onPrintRequested: receipt => preview.show(tarix.printMap(receipt), false)
        onReturnRequested: (receipt, after) => returnDialog.openFor(receipt, after)
    }
    ReturnDialog {
        id: returnDialog
        onReturned: returnsList.reload()
    }
    ReceiptPreview {
        id: preview
        objectName: "tarixReceiptPreview"
    }
    ExpenseDialog {
        id: expenseDialog
        onSaved: (title, amount) => tarix.newExpense(title, amount)
    }
    ShiftCloseDialog {
        id: shiftDialog
        printer: docPrinter
        onEnded: {
            tarix.raiseShifts()
            today.reload()
        }
    }
    DocumentPreviewDialog {
        controller: docPrinter
    }
    // Its camera comes up only while it is open.
    ScannerScreen {
        id: scanner
        onCodeReturned: code => {
            if (tarix.tab === "receipts")
                screen.findAndReturn(code)
        }
    }
    function openScanner() {
        scanner.open()
    }
}
