import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// Every chart of the kit in one scrolling column, filling the window.
Rectangle {
    id: page

    color: AppContext.theme.surface
    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light

    readonly property var months: {
        const out = []
        for (let i = 1; i <= 36; ++i)
            out.push("M" + i)
        return out
    }
    readonly property var hours: {
        const out = []
        for (let i = 0; i < 24; ++i)
            out.push((i < 10 ? "0" : "") + i)
        return out
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: page.width - 32
            spacing: 12

            ChartCard {
                objectName: "barsCard"
                Layout.fillWidth: true
                title: "bars"
                legendNames: ["revenue", "profit"]
                columns: ["m", "revenue", "profit"]
                rows: [["M1", "10", "2"], ["M2", "20", "-3"]]
                chart: Component {
                    BarsChart {
                        objectName: "wideBars"
                        chartHeight: 220
                        labels: page.months
                        series: [{ name: "revenue", values: page.months.map((m, i) => 1000 * (i + 1)) },
                                 { name: "profit", values: page.months.map((m, i) => i % 5 === 0 ? -200 : 300 * i) }]
                    }
                }
            }
            BarsChart {
                objectName: "weekBars"
                Layout.fillWidth: true
                chartHeight: 160
                labels: ["09", "10", "11", "12", "13", "14", "15"]
                series: [{ name: "net", values: [0, 1200, 3400, 0, 7100, 500, 250] }]
            }
            BarsChart {
                objectName: "zeroBars"
                Layout.fillWidth: true
                labels: ["a", "b"]
                series: [{ name: "z", values: [0, 0] }]
            }
            LinesChart {
                objectName: "lines"
                Layout.fillWidth: true
                chartHeight: 180
                labels: ["a", "b", "c", "d"]
                series: [{ name: "avg", values: [10, 30, 20, 40], colorIndex: 4 }]
            }
            HBars {
                objectName: "hbars"
                Layout.fillWidth: true
                colorIndex: 1
                items: [{ label: "Non", value: 40, note: "x" }, { label: "Sut", value: 10, note: "" },
                        { label: "Minus", value: -5, note: "" }]
            }
            DonutChart {
                objectName: "donut"
                Layout.fillWidth: true
                items: [1, 2, 3, 4, 5, 6, 7].map(i => ({ label: "C" + i, value: i * 100 }))
            }
            DonutChart {
                objectName: "emptyDonut"
                Layout.fillWidth: true
                items: [{ label: "a", value: 0 }]
            }
            HeatBars {
                objectName: "heat"
                Layout.fillWidth: true
                labels: page.hours
                values: page.hours.map((h, i) => i * 10)
            }
            HeatBars {
                objectName: "weekHeat"
                Layout.fillWidth: true
                labels: ["Du", "Se", "Ch", "Pa", "Ju", "Sh", "Ya"]
                values: [1, 2, 3, 4, 5, 6, 0]
            }
        }
    }
}
