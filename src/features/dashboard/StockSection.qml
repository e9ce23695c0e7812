import QtQuick
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Dashboard
import Zarivo.Ui

// The components below are made by the kit's loaders, outside this file's context, so they
// cannot be bound; they read this file's ids by name.
// qmllint disable unqualified

// Low stock and the value of what is on the shelves.
ModelSection {
    id: section
    objectName: "stockSection"

    Layout.preferredHeight: implicitHeight
    delegate: ColumnLayout {
        id: view
        readonly property var stock: section.result
        spacing: 12

        SectionCard {
            objectName: "lowStockCard"
            Layout.fillWidth: true
            title: qsTrId("lowStock")
            icon: "warning"
            actions: [
                Pill {
                    objectName: "lowCount"
                    kind: view.stock.lowCount > 0 ? "hard" : "easy"
                    text: view.stock.lowCount > 0 ? String(view.stock.lowCount) : qsTrId("allGood")
                },
                ViewAll {
                    route: "/ombor/stocks"
                }
            ]
            Repeater {
                model: view.stock.low
                delegate: KvRow {
                    required property var modelData
                    Layout.fillWidth: true
                    label: modelData.name
                    value: Fmt.n(modelData.qty, 3)
                    bold: true
                    valueColor: modelData.qty > 0 ? AppContext.theme.status.warn : AppContext.theme.status.err
                }
            }
        }
        SectionCard {
            objectName: "stockValueCard"
            Layout.fillWidth: true
            title: qsTrId("stockAnalytics")
            icon: "inventory"
            actions: ViewAll {
                route: "/ombor/stocks"
            }
            KvRow {
                Layout.fillWidth: true
                label: qsTrId("productCount")
                value: String(view.stock.productCount)
            }
            KvRow {
                Layout.fillWidth: true
                label: qsTrId("stockCost")
                value: Fmt.money(view.stock.stockCost)
            }
            KvRow {
                Layout.fillWidth: true
                label: qsTrId("expectedRevenue")
                value: Fmt.money(view.stock.expectedRevenue)
            }
            KvRow {
                objectName: "expectedProfit"
                Layout.fillWidth: true
                label: qsTrId("expectedProfit")
                value: Fmt.money(view.stock.expectedProfit)
                bold: true
                valueColor: AppContext.theme.status.ok
            }
        }
    }
}
