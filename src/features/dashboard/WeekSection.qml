import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// The components below are made by the kit's loaders, outside this file's context, so they
// cannot be bound; they read this file's ids by name.
// qmllint disable unqualified

// Today's four tiles, the last seven days' net revenue and today's payment methods.
ModelSection {
    id: section
    objectName: "weekSection"

    Layout.preferredHeight: implicitHeight
    delegate: ColumnLayout {
        id: view
        readonly property var week: section.result
        spacing: 12

        GridLayout {
            Layout.fillWidth: true
            // Four across only where each tile has room for its caption.
            columns: section.width >= 640 ? 4 : 2
            columnSpacing: 8
            rowSpacing: 8
            StatTile {
                objectName: "todayRevenue"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                label: qsTrId("revenue")
                value: Fmt.shortNum(view.week.netRevenue)
                subtitle: qsTrId("receiptsCount") + ": " + view.week.receiptsCount
                valueColor: AppContext.theme.primary
            }
            StatTile {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                label: qsTrId("grossProfit")
                value: Fmt.shortNum(view.week.grossProfit)
                subtitle: qsTrId("cost") + ": " + Fmt.shortNum(view.week.cost)
                valueColor: AppContext.theme.status.ok
            }
            StatTile {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                label: qsTrId("netProfit")
                value: Fmt.shortNum(view.week.netProfit)
                subtitle: qsTrId("expenses") + ": " + Fmt.shortNum(view.week.expenses)
                valueColor: view.week.netProfit >= 0 ? AppContext.theme.status.ok : AppContext.theme.status.err
            }
            StatTile {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                label: qsTrId("cashExpected")
                value: Fmt.shortNum(view.week.cashExpected)
                subtitle: qsTrId("returns") + ": " + Fmt.shortNum(view.week.returnsTotal)
                valueColor: AppContext.theme.status.info
            }
        }
        SectionCard {
            objectName: "last7Card"
            Layout.fillWidth: true
            title: qsTrId("last7days")
            icon: "bar_chart"
            actions: Pill {
                objectName: "weekSum"
                kind: "accent"
                text: Fmt.money(view.week.weekSum)
            }
            BarsChart {
                objectName: "weekBars"
                Layout.fillWidth: true
                chartHeight: 160
                labels: view.week.labels
                series: [{ name: qsTrId("netRevenue"), values: view.week.values }]
            }
        }
        SectionCard {
            Layout.fillWidth: true
            title: qsTrId("byMethod")
            icon: "payments"
            actions: Label {
                text: qsTrId("today")
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
            }
            Label {
                visible: view.week.methods.length === 0
                text: qsTrId("noSalesToday")
                color: AppContext.theme.onSurfaceVariant
            }
            HBars {
                Layout.fillWidth: true
                items: view.week.methods
            }
        }
    }
}
