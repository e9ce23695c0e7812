import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Hisobot
import Zarivo.Tarix
import Zarivo.Ui

// The components below are made by the kit's loaders, outside this file's context, so they
// cannot be bound; they read this file's ids by name.
// qmllint disable unqualified

// The store's reports: the period with its days, the chosen day with its shift, receipts and
// expenses, the comparison of the user's stores and the best and worst selling products.
Item {
    id: screen
    objectName: "hisobotScreen"

    readonly property alias controller: hisobot
    readonly property bool wide: screen.width >= 700

    HisobotController {
        id: hisobot
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
    }

    EmptyState {
        objectName: "hisobotNoStore"
        anchors.fill: parent
        visible: !hisobot.hasStore
        text: qsTrId("noStores")
        icon: "store"
    }

    RefreshPage {
        id: page
        objectName: "hisobotPage"
        anchors.fill: parent
        visible: hisobot.hasStore
        onRefresh: hisobot.reload()

        RowLayout {
            width: page.columnWidth
            spacing: 8
            // Below 900 wide the top bar already shows the title.
            Label {
                visible: screen.width >= 900
                text: qsTrId("navHisobot")
                font.pixelSize: 22
                font.bold: true
                color: AppContext.theme.onSurface
            }
            Pill {
                kind: "accent"
                text: hisobot.storeName
            }
            Item { Layout.fillWidth: true }
        }

        // The period.
        SectionCard {
            objectName: "periodCard"
            width: page.columnWidth
            title: qsTrId("periodReport")
            icon: "date_range"
            actions: ExportButtons {
                objectName: "periodExport"
                onExported: format => hisobot.exportReport("period", format)
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8
                DatePickChip {
                    objectName: "fromChip"
                    prefix: qsTrId("from")
                    date: hisobot.from
                    onPicked: date => hisobot.from = date
                }
                DatePickChip {
                    objectName: "toChip"
                    prefix: qsTrId("to")
                    date: hisobot.to
                    onPicked: date => hisobot.to = date
                }
                Repeater {
                    model: [7, 30, 90]
                    delegate: OutlinedButton {
                        required property int modelData
                        objectName: "preset" + modelData
                        text: String(modelData)
                        onClicked: hisobot.preset(modelData)
                    }
                }
                OutlinedButton {
                    objectName: "presetMonth"
                    text: qsTrId("thisMonth")
                    onClicked: hisobot.thisMonth()
                }
            }
            ModelSection {
                objectName: "periodSection"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                model: hisobot.period
                delegate: PeriodView {
                    report: hisobot.period.result
                    wide: screen.wide
                }
            }
        }

        // The chosen day.
        SectionCard {
            objectName: "dailyCard"
            width: page.columnWidth
            title: qsTrId("dailyReport")
            icon: "today"
            actions: [
                DatePickChip {
                    objectName: "dayChip"
                    date: hisobot.day
                    onPicked: date => hisobot.day = date
                },
                ExportButtons {
                    objectName: "dailyExport"
                    onExported: format => hisobot.exportReport("daily", format)
                }
            ]
            ModelSection {
                objectName: "dailySection"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                model: hisobot.daily
                delegate: DailyView {
                    report: hisobot.daily.result
                    wide: screen.wide
                }
            }
        }

        // The day's receipts.
        SectionCard {
            objectName: "salesCard"
            width: page.columnWidth
            title: qsTrId("todaySales")
            icon: "receipt_long"
            actions: Pill {
                visible: hisobot.sales.ready
                kind: "easy"
                text: hisobot.sales.ready ? hisobot.sales.result.count + " · " + qsTrId("profit") + " " + Fmt.n(hisobot.sales.result.profit) : ""
            }
            ModelSection {
                objectName: "salesSection"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                model: hisobot.sales
                delegate: ColumnLayout {
                    spacing: 0
                    Label {
                        visible: hisobot.sales.result.rows.length === 0
                        text: qsTrId("noSalesToday")
                        color: AppContext.theme.onSurfaceVariant
                    }
                    Repeater {
                        model: hisobot.sales.result.rows
                        delegate: ItemDelegate {
                            id: saleRow
                            required property var modelData
                            required property int index
                            objectName: "saleRow" + index
                            Layout.fillWidth: true
                            padding: 6
                            onClicked: AppContext.router.go("/tarix/" + saleRow.modelData.id)
                            contentItem: RowLayout {
                                spacing: 8
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Label {
                                        Layout.fillWidth: true
                                        text: saleRow.modelData.title
                                        font.bold: true
                                        color: AppContext.theme.onSurface
                                        elide: Text.ElideRight
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        text: saleRow.modelData.subtitle
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        font.pixelSize: 12
                                        color: AppContext.theme.onSurfaceVariant
                                    }
                                }
                                Label {
                                    text: Fmt.n(saleRow.modelData.profit)
                                    font.bold: true
                                    color: saleRow.modelData.profit >= 0 ? AppContext.theme.status.ok : AppContext.theme.status.err
                                }
                            }
                        }
                    }
                }
            }
        }

        // The day's expenses.
        SectionCard {
            objectName: "expensesCard"
            width: page.columnWidth
            title: qsTrId("expenses")
            icon: "payments"
            actions: [
                Pill {
                    visible: hisobot.expenses.ready
                    kind: hisobot.expenses.ready && hisobot.expenses.result.sum > 0 ? "hard" : "easy"
                    text: hisobot.expenses.ready ? Fmt.money(hisobot.expenses.result.sum) : ""
                },
                ToolButton {
                    objectName: "addExpense"
                    implicitWidth: 36
                    implicitHeight: 36
                    contentItem: Icon {
                        name: "add"
                        size: 20
                        color: AppContext.theme.primary
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: qsTrId("addExpense")
                    onClicked: expenseDialog.start()
                }
            ]
            ModelSection {
                objectName: "expensesSection"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                model: hisobot.expenses
                delegate: ColumnLayout {
                    spacing: 6
                    Label {
                        visible: hisobot.expenses.result.rows.length === 0
                        text: qsTrId("nothingFound")
                        color: AppContext.theme.onSurfaceVariant
                    }
                    Repeater {
                        model: hisobot.expenses.result.rows
                        delegate: KvRow {
                            required property var modelData
                            Layout.fillWidth: true
                            label: modelData.title
                            value: "-" + Fmt.n(modelData.amount)
                            valueColor: AppContext.theme.status.err
                        }
                    }
                }
            }
        }

        // The user's stores that day.
        SectionCard {
            objectName: "multiStoreCard"
            width: page.columnWidth
            visible: hisobot.multiStore
            title: qsTrId("multiStore")
            icon: "storefront"
            actions: Pill {
                kind: "accent"
                text: Fmt.date(hisobot.day)
            }
            ModelSection {
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                model: hisobot.stores
                delegate: SimpleTable {
                    objectName: "storesTable"
                    columns: [qsTrId("store"), qsTrId("receiptsCount"), qsTrId("netRevenue"), qsTrId("grossProfit"),
                              qsTrId("expenses"), qsTrId("netProfit"), qsTrId("cashExpected")]
                    rows: {
                        const rows = hisobot.stores.result.rows.slice()
                        const last = rows[rows.length - 1].slice()
                        last[0] = qsTrId("allStores")
                        rows[rows.length - 1] = last
                        return rows
                    }
                    lastIsTotal: true
                }
            }
        }

        // Best and worst sellers.
        SectionCard {
            objectName: "productsCard"
            width: page.columnWidth
            title: qsTrId("topProducts")
            icon: "leaderboard"
            actions: ComboBox {
                objectName: "productDays"
                implicitWidth: 120
                textRole: "text"
                valueRole: "value"
                model: [{ value: 7, text: qsTrId("d7") }, { value: 30, text: qsTrId("d30") }, { value: 90, text: qsTrId("d90") }]
                currentIndex: hisobot.productDays === 7 ? 0 : hisobot.productDays === 90 ? 2 : 1
                onActivated: hisobot.productDays = currentValue
            }
            ModelSection {
                objectName: "productsSection"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                model: hisobot.products
                delegate: ProductsView {
                    report: hisobot.products.result
                    wide: screen.wide
                }
            }
        }
    }

    ExpenseDialog {
        id: expenseDialog
        onSaved: (title, amount) => hisobot.addExpense(title, amount)
    }
}
