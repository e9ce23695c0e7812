pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// The products report: best by quantity and by profit, the slow movers, and the products that
// did not sell at all with their stock.
ColumnLayout {
    id: view

    property var report: ({})
    property bool wide: true

    spacing: 12

    GridLayout {
        Layout.fillWidth: true
        columns: view.width >= 900 ? 3 : 1
        columnSpacing: 16
        rowSpacing: 16
        Repeater {
            model: [{ title: qsTrId("topByQty"), items: view.report.topQty, color: 0, format: "qty" },
                    { title: qsTrId("topByProfit"), items: view.report.topProfit, color: 1, format: "n" },
                    { title: qsTrId("slowMovers"), items: view.report.bottomQty, color: 3, format: "qty" }]
            delegate: ColumnLayout {
                id: ranking
                required property var modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                spacing: 8
                Label {
                    text: ranking.modelData.title
                    font.bold: true
                    color: AppContext.theme.onSurface
                }
                Label {
                    visible: ranking.modelData.items.length === 0
                    text: qsTrId("nothingFound")
                    font.pixelSize: 12
                    color: AppContext.theme.onSurfaceVariant
                }
                HBars {
                    Layout.fillWidth: true
                    items: ranking.modelData.items
                    colorIndex: ranking.modelData.color
                    valueFormat: ranking.modelData.format
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: AppContext.theme.outlineVariant
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Icon {
            name: "warning"
            size: 20
            color: view.report.neverCount === 0 ? AppContext.theme.status.ok : AppContext.theme.status.warn
        }
        Label {
            objectName: "neverSoldTitle"
            Layout.fillWidth: true
            text: qsTrId("neverSold") + " — " + view.report.neverCount
            font.bold: true
            color: AppContext.theme.onSurface
        }
    }
    Label {
        visible: view.report.neverCount === 0
        text: qsTrId("allGood")
        font.pixelSize: 12
        color: AppContext.theme.onSurfaceVariant
    }
    Repeater {
        model: view.report.neverRows
        delegate: KvRow {
            required property var modelData
            Layout.fillWidth: true
            label: modelData.name
            value: qsTrId("stock") + ": " + modelData.qty
        }
    }
}
