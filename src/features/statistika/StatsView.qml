import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Sozlamalar
import Zarivo.Statistika
import Zarivo.Ui

// The components below are made by the kit's loaders, outside this file's context, so they
// cannot be bound; they read this file's ids by name.
// qmllint disable unqualified

// The statistics report: seven tiles, then the chart cards in one column, or dealt into two
// on a wide window.
ColumnLayout {
    id: view

    property var report: ({})
    property bool wide: true
    property StatistikaController controller

    spacing: 12

    GridLayout {
        Layout.fillWidth: true
        columns: view.wide ? 4 : 2
        columnSpacing: 8
        rowSpacing: 8
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            label: qsTrId("turnoverMonth")
            value: Fmt.shortNum(view.report.turnoverMonth)
            subtitle: view.report.lastLabel
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            label: qsTrId("turnoverYear")
            value: Fmt.shortNum(view.report.turnoverYear)
            subtitle: view.report.year
        }
        StatTile {
            objectName: "statsRevenue"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            label: qsTrId("revenue")
            value: Fmt.shortNum(view.report.revenue)
            subtitle: qsTrId("thReceipts") + ": " + view.report.receiptsCount + " · " + qsTrId("avgReceipt") + ": " + Fmt.shortNum(view.report.avgReceipt)
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            label: qsTrId("profit")
            value: Fmt.shortNum(view.report.profit)
            subtitle: qsTrId("discount") + ": " + Fmt.shortNum(view.report.discount) + " · " + qsTrId("returns") + ": " + Fmt.pct(view.report.returnRate)
            valueColor: view.report.profit >= 0 ? AppContext.theme.status.ok : AppContext.theme.status.err
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            label: qsTrId("invCost")
            value: Fmt.shortNum(view.report.invCost)
            subtitle: view.report.invItems + " " + qsTrId("productsWord") + " · " + Fmt.qty(view.report.invUnits) + " " + qsTrId("unitsWord")
            valueColor: AppContext.theme.status.info
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            label: qsTrId("invProfit")
            value: Fmt.shortNum(view.report.invProfit)
            subtitle: qsTrId("invSell") + ": " + Fmt.shortNum(view.report.invSell)
            valueColor: AppContext.theme.status.ok
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            label: qsTrId("purchasesPeriod")
            value: Fmt.shortNum(view.report.purchasesTotal)
            subtitle: qsTrId("purchasesHint")
        }
    }

    // The cards, in order; on a wide window the odd ones go left and the even ones right.
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        ColumnLayout {
            id: left
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            spacing: 12
        }
        ColumnLayout {
            id: right
            visible: view.wide
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            spacing: 12
        }
    }

    function deal() {
        const all = [c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13]
        let shown = 0
        for (let i = 0; i < all.length; ++i) {
            if (!all[i].shown)
                continue
            all[i].parent = view.wide && shown % 2 === 1 ? right : left
            ++shown
        }
    }
    onWideChanged: view.deal()
    Component.onCompleted: view.deal()

    ChartCard {
        id: c1
        readonly property bool shown: true
        objectName: "stRevenueProfit"
        Layout.fillWidth: true
        title: qsTrId("stRevenueProfit")
        legendNames: [qsTrId("revenue"), qsTrId("profit")]
        columns: [qsTrId("monthLabel"), qsTrId("thReceipts"), qsTrId("revenue"), qsTrId("cost"), qsTrId("profit")]
        rows: view.report.monthRows
        chart: Component {
            BarsChart {
                objectName: "revenueProfitBars"
                chartHeight: 220
                labels: view.report.labels
                series: view.report.revenueProfit
            }
        }
    }
    ChartCard {
        id: c2
        readonly property bool shown: true
        Layout.fillWidth: true
        title: qsTrId("stReceipts")
        columns: [qsTrId("monthLabel"), qsTrId("thReceipts")]
        rows: view.report.receiptRows
        chart: Component {
            BarsChart {
                chartHeight: 180
                labels: view.report.labels
                series: view.report.receipts
            }
        }
    }
    ChartCard {
        id: c3
        readonly property bool shown: true
        Layout.fillWidth: true
        title: qsTrId("avgReceipt")
        columns: [qsTrId("monthLabel"), qsTrId("avgReceipt")]
        rows: view.report.avgRows
        chart: Component {
            LinesChart {
                chartHeight: 180
                labels: view.report.labels
                series: view.report.avg
            }
        }
    }
    ChartCard {
        id: c4
        readonly property bool shown: true
        Layout.fillWidth: true
        title: qsTrId("stPurchases")
        legendNames: [qsTrId("goodsIn"), "B2B"]
        legendColors: [3, 4]
        columns: [qsTrId("monthLabel"), qsTrId("goodsIn"), "B2B"]
        rows: view.report.purchaseRows
        chart: Component {
            BarsChart {
                chartHeight: 180
                labels: view.report.labels
                series: view.report.purchases
            }
        }
    }
    ChartCard {
        id: c5
        readonly property bool shown: true
        Layout.fillWidth: true
        title: qsTrId("stYears")
        legendNames: [qsTrId("turnover"), qsTrId("profit")]
        columns: [qsTrId("yearLabel"), qsTrId("thReceipts"), qsTrId("turnover"), qsTrId("profit")]
        rows: view.report.yearRows
        chart: Component {
            BarsChart {
                chartHeight: 180
                labels: view.report.years
                series: view.report.yearSeries
            }
        }
    }
    ChartCard {
        id: c6
        readonly property bool shown: true
        objectName: "stTopProducts"
        Layout.fillWidth: true
        title: qsTrId("stTopProducts")
        columns: [qsTrId("thProduct"), qsTrId("thQty"), qsTrId("revenue"), qsTrId("profit"), qsTrId("thShare")]
        rows: view.report.productRows
        extra: Component {
            Segmented {
                objectName: "measureChoice"
                options: [{ value: "qty", label: qsTrId("thQty") }, { value: "revenue", label: qsTrId("revenue") },
                          { value: "profit", label: qsTrId("profit") }]
                selected: view.controller.measure
                onChosen: value => view.controller.measure = value
            }
        }
        chart: Component {
            ColumnLayout {
                spacing: 8
                Label {
                    visible: view.controller.topItems.length === 0
                    text: qsTrId("nothingFound")
                    color: AppContext.theme.onSurfaceVariant
                }
                HBars {
                    objectName: "topProductBars"
                    Layout.fillWidth: true
                    items: view.controller.topItems
                    valueFormat: view.controller.measure === "qty" ? "qty" : "n"
                }
            }
        }
    }
    ChartCard {
        id: c7
        readonly property bool shown: view.report.trend.length > 0
        objectName: "stTrend"
        visible: shown
        Layout.fillWidth: true
        title: qsTrId("stTrend")
        legendNames: view.report.trendNames
        columns: [qsTrId("thProduct")].concat(view.report.labels)
        rows: view.report.trendRows
        chart: Component {
            LinesChart {
                chartHeight: 220
                labels: view.report.labels
                series: view.report.trend
                valueFormat: "qty"
            }
        }
    }
    ChartCard {
        id: c8
        readonly property bool shown: true
        objectName: "stCategories"
        Layout.fillWidth: true
        title: qsTrId("stCategories")
        columns: [qsTrId("category"), qsTrId("revenue"), qsTrId("thQty"), qsTrId("profit")]
        rows: view.report.categoryRows
        chart: Component {
            ColumnLayout {
                Label {
                    visible: view.report.categories.length === 0
                    text: qsTrId("nothingFound")
                    color: AppContext.theme.onSurfaceVariant
                }
                DonutChart {
                    objectName: "categoriesDonut"
                    Layout.fillWidth: true
                    items: view.report.categories
                    restLabel: qsTrId("otherWord")
                }
            }
        }
    }
    ChartCard {
        id: c9
        readonly property bool shown: true
        Layout.fillWidth: true
        title: qsTrId("thMethods")
        columns: [qsTrId("thMethods"), qsTrId("total"), qsTrId("thShare")]
        rows: view.report.paymentRows
        chart: Component {
            DonutChart {
                items: view.report.payments
                restLabel: qsTrId("otherWord")
            }
        }
    }
    ChartCard {
        id: c10
        readonly property bool shown: true
        objectName: "stHours"
        Layout.fillWidth: true
        title: qsTrId("stHours")
        columns: [qsTrId("hourLabel"), qsTrId("thReceipts"), qsTrId("revenue")]
        rows: view.report.hourRows
        chart: Component {
            HeatBars {
                labels: view.report.hours
                values: view.report.hourValues
            }
        }
    }
    ChartCard {
        id: c11
        readonly property bool shown: true
        Layout.fillWidth: true
        title: qsTrId("stWeekdays")
        columns: [qsTrId("dayLabel"), qsTrId("thReceipts"), qsTrId("revenue")]
        rows: view.report.weekdayRows
        chart: Component {
            BarsChart {
                chartHeight: 180
                labels: view.report.weekdays
                series: view.report.weekdaySeries
            }
        }
    }
    ChartCard {
        id: c12
        readonly property bool shown: true
        Layout.fillWidth: true
        title: qsTrId("stCustomers")
        columns: [qsTrId("customer"), qsTrId("thReceipts"), qsTrId("total")]
        rows: view.report.customerRows
        chart: Component {
            ColumnLayout {
                Label {
                    visible: view.report.customers.length === 0
                    text: qsTrId("nothingFound")
                    color: AppContext.theme.onSurfaceVariant
                }
                HBars {
                    Layout.fillWidth: true
                    items: view.report.customers
                    colorIndex: 2
                }
            }
        }
    }
    SectionCard {
        id: c13
        readonly property bool shown: true
        objectName: "stInventory"
        Layout.fillWidth: true
        title: qsTrId("stInventory")
        icon: "inventory"
        KvRow {
            Layout.fillWidth: true
            label: qsTrId("productsWord")
            value: String(view.report.invItems)
        }
        KvRow {
            Layout.fillWidth: true
            label: qsTrId("unitsWord")
            value: Fmt.qty(view.report.invUnits)
        }
        KvRow {
            Layout.fillWidth: true
            label: qsTrId("invCost")
            value: Fmt.money(view.report.invCost)
            bold: true
        }
        KvRow {
            Layout.fillWidth: true
            label: qsTrId("invSell")
            value: Fmt.money(view.report.invSell)
        }
        KvRow {
            Layout.fillWidth: true
            label: qsTrId("invProfit")
            value: Fmt.money(view.report.invProfit)
            bold: true
            valueColor: AppContext.theme.status.ok
        }
    }
}
