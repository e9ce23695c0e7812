import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// The components below are made by the kit's loaders, outside this file's context, so they
// cannot be bound; they read this file's ids by name.
// qmllint disable unqualified

// The period's figures: the result banner, five tiles, the drawer and supplier cards and the
// days as a chart or a table.
ColumnLayout {
    id: view

    property var report: ({})
    property bool wide: true
    readonly property color resultColor: view.report.profit ? AppContext.theme.status.ok : AppContext.theme.status.err

    spacing: 12

    Rectangle {
        objectName: "resultBanner"
        Layout.fillWidth: true
        implicitHeight: bannerRow.implicitHeight + 24
        radius: AppContext.theme.cardRadius
        color: Qt.rgba(view.resultColor.r, view.resultColor.g, view.resultColor.b, 0.12)

        RowLayout {
            id: bannerRow
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: qsTrId("result") + " · " + view.report.dateFrom + " — " + view.report.dateTo
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    color: AppContext.theme.onSurfaceVariant
                }
                Label {
                    objectName: "resultAmount"
                    Layout.fillWidth: true
                    text: view.report.amountText
                    font.pixelSize: 26
                    font.bold: true
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 14
                    color: view.resultColor
                }
            }
            Pill {
                objectName: "resultPill"
                kind: view.report.profit ? "easy" : "hard"
                text: view.report.profit ? qsTrId("profitLabel") : qsTrId("lossLabel")
            }
        }
    }

    GridLayout {
        Layout.fillWidth: true
        columns: view.wide ? 5 : 2
        columnSpacing: 8
        rowSpacing: 8
        StatTile {
            objectName: "tileNetRevenue"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("netRevenue")
            value: Fmt.shortNum(view.report.netRevenue)
            subtitle: qsTrId("receiptsCount") + ": " + view.report.receiptsCount + " · " + qsTrId("returns") + ": " + Fmt.shortNum(view.report.returnsTotal)
            valueColor: AppContext.theme.primary
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("cost")
            value: Fmt.shortNum(view.report.cost)
        }
        StatTile {
            objectName: "tileGross"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("grossProfit")
            value: Fmt.shortNum(view.report.grossProfit)
            subtitle: view.report.hasMargin ? qsTrId("margin") + ": " + Fmt.pct(view.report.margin) : ""
            valueColor: AppContext.theme.status.ok
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("expenses")
            value: Fmt.shortNum(view.report.expenses)
            valueColor: view.report.expenses > 0 ? AppContext.theme.status.warn : "transparent"
        }
        StatTile {
            objectName: "tileNetProfit"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("netProfit")
            value: Fmt.shortNum(view.report.netProfit)
            subtitle: view.report.profit ? qsTrId("profitLabel") : qsTrId("lossLabel")
            valueColor: view.resultColor
        }
    }

    GridLayout {
        Layout.fillWidth: true
        columns: view.width >= 520 ? 2 : 1
        columnSpacing: 8
        rowSpacing: 8
        SectionCard {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            title: qsTrId("cashDrawer")
            icon: "point_of_sale"
            KvRow {
                Layout.fillWidth: true
                label: qsTrId("cashIn")
                value: "+ " + Fmt.n(view.report.cashIn)
                valueColor: AppContext.theme.status.ok
            }
            KvRow {
                Layout.fillWidth: true
                label: qsTrId("cashOut")
                value: "− " + Fmt.n(view.report.cashOut)
                valueColor: AppContext.theme.status.err
            }
            KvRow {
                Layout.fillWidth: true
                label: qsTrId("cashNet")
                value: Fmt.n(view.report.cashNet)
                bold: true
                valueColor: view.report.cashNet >= 0 ? AppContext.theme.status.ok : AppContext.theme.status.err
            }
        }
        SectionCard {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            title: qsTrId("suppliers")
            icon: "local_shipping"
            KvRow {
                Layout.fillWidth: true
                label: qsTrId("supplierPurchases")
                value: Fmt.n(view.report.supplierPurchases)
            }
            KvRow {
                Layout.fillWidth: true
                label: qsTrId("supplierPayments")
                value: Fmt.n(view.report.supplierPayments)
                valueColor: AppContext.theme.status.ok
            }
            KvRow {
                objectName: "unpaidRow"
                Layout.fillWidth: true
                label: qsTrId("unpaid")
                value: Fmt.n(view.report.unpaid)
                bold: true
                valueColor: view.report.unpaid > 0 ? AppContext.theme.status.err : AppContext.theme.status.ok
            }
        }
    }

    ChartCard {
        objectName: "byDayCard"
        Layout.fillWidth: true
        title: qsTrId("byDay")
        legendNames: [qsTrId("netRevenue"), qsTrId("netProfit")]
        columns: [qsTrId("date"), qsTrId("receiptsCount"), qsTrId("netRevenue"), qsTrId("cost"), qsTrId("expenses"),
                  qsTrId("supplierPurchases"), qsTrId("netProfit")]
        rows: view.report.rows
        chart: Component {
            BarsChart {
                objectName: "periodBars"
                chartHeight: 200
                labels: view.report.labels
                series: [{ name: qsTrId("netRevenue"), values: view.report.revenueValues },
                         { name: qsTrId("netProfit"), values: view.report.profitValues }]
            }
        }
    }
}
