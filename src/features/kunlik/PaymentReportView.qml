pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// One payment report: four tiles, the methods' donut, the table by day or month with a column
// per method, the products sold and, for a day, the receipts.
ColumnLayout {
    id: view

    property var report: ({})
    property bool wide: true
    signal openReceipt(var receipt)
    signal printReceipt(var map)

    spacing: 12

    GridLayout {
        Layout.fillWidth: true
        columns: view.wide ? 4 : 2
        columnSpacing: 8
        rowSpacing: 8
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("revenue")
            value: Fmt.shortNum(view.report.revenue)
            subtitle: qsTrId("thReceipts") + ": " + view.report.receiptsCount
            valueColor: AppContext.theme.primary
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("thReturns")
            value: Fmt.shortNum(view.report.returnsTotal)
            valueColor: view.report.returnsTotal > 0 ? AppContext.theme.status.warn : "transparent"
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("expenses")
            value: Fmt.shortNum(view.report.expenses)
        }
        StatTile {
            objectName: "netTile"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("thNet")
            value: Fmt.shortNum(view.report.net)
            subtitle: view.report.span
            valueColor: view.report.net >= 0 ? AppContext.theme.status.ok : AppContext.theme.status.err
        }
    }

    SectionCard {
        Layout.fillWidth: true
        title: qsTrId("thMethods")
        icon: "donut_large"
        Label {
            visible: view.report.methods.length === 0
            text: qsTrId("noPayments")
            font.pixelSize: 12
            color: AppContext.theme.onSurfaceVariant
        }
        DonutChart {
            objectName: "methodsDonut"
            Layout.fillWidth: true
            items: view.report.methods
            restLabel: qsTrId("otherWord")
        }
    }

    SectionCard {
        objectName: "paymentTableCard"
        Layout.fillWidth: true
        title: view.report.periodName
        icon: "table_chart"
        SimpleTable {
            objectName: "paymentTable"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            columns: view.report.columns
            rows: view.report.rows
            lastIsTotal: true
        }
    }

    SectionCard {
        Layout.fillWidth: true
        title: qsTrId("soldProducts") + " — " + view.report.products.length
        icon: "inventory_2"
        SimpleTable {
            objectName: "productsTable"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            columns: [qsTrId("thProduct"), qsTrId("thQty"), qsTrId("thReceipts"), qsTrId("total")]
            rows: view.report.products
        }
    }

    SectionCard {
        objectName: "receiptsCard"
        Layout.fillWidth: true
        visible: view.report.isDay
        title: qsTrId("thReceipts") + " — " + view.report.receipts.length
        icon: "receipt_long"
        Label {
            visible: view.report.receipts.length === 0
            text: qsTrId("noPayments")
            font.pixelSize: 12
            color: AppContext.theme.onSurfaceVariant
        }
        Repeater {
            model: view.report.receipts
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "reportReceipt" + index
                Layout.fillWidth: true
                padding: 6
                onClicked: view.openReceipt(row.modelData)
                contentItem: RowLayout {
                    spacing: 8
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.title
                            font.bold: true
                            color: AppContext.theme.onSurface
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.body
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: AppContext.theme.onSurfaceVariant
                        }
                    }
                    ToolButton {
                        objectName: "printReceipt"
                        implicitWidth: 36
                        implicitHeight: 36
                        contentItem: Icon {
                            name: "print"
                            size: 20
                            color: AppContext.theme.primary
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: qsTrId("print")
                        onClicked: view.printReceipt(row.modelData.receipt)
                    }
                }
            }
        }
    }
}
