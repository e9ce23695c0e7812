pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Zarivo.Core
import Zarivo.Ui

// One line per series, 2 wide in the series colour, with dots when there are fewer than 13
// labels. Touching shows every series' value at the nearest label.
Item {
    id: chart

    property var labels: []
    // [{name, values, colorIndex}]
    property var series: []
    property real chartHeight: 180
    // "qty" shows values by Fmt.qty, anything else by Fmt.n.
    property string valueFormat: "n"

    readonly property var scale: ChartMath.linesScale(chart.series)
    readonly property real axisWidth: 40
    readonly property real plotWidth: Math.max(chart.width - chart.axisWidth - 12, 1)
    readonly property real plotHeight: chart.chartHeight - 20
    readonly property int step: ChartMath.labelStep(chart.labels.length, chart.width)

    function format(v) { return chart.valueFormat === "qty" ? Fmt.qty(v) : Fmt.n(v) }

    implicitHeight: chart.chartHeight
    implicitWidth: 200

    ChartAxis {
        width: chart.width
        height: chart.plotHeight
        plotHeight: chart.plotHeight
        scale: chart.scale
        axisWidth: chart.axisWidth
    }

    Item {
        id: plot
        x: chart.axisWidth + 6
        width: chart.plotWidth
        height: chart.plotHeight

        Repeater {
            model: chart.series
            delegate: Shape {
                id: line
                required property var modelData
                required property int index
                anchors.fill: parent
                ShapePath {
                    strokeWidth: 2
                    strokeColor: AppContext.theme.status.series(ChartMath.colorIndexOf(line.modelData, line.index))
                    fillColor: "transparent"
                    joinStyle: ShapePath.RoundJoin
                    capStyle: ShapePath.RoundCap
                    PathPolyline {
                        path: ChartMath.linePoints(line.modelData, chart.labels.length, chart.scale, plot.width, plot.height)
                    }
                }
                Repeater {
                    model: chart.labels.length < 13 ? ChartMath.linePoints(line.modelData, chart.labels.length, chart.scale, plot.width, plot.height) : []
                    delegate: Rectangle {
                        required property point modelData
                        x: modelData.x - 3.5
                        y: modelData.y - 3.5
                        width: 7
                        height: 7
                        radius: 3.5
                        color: AppContext.theme.status.series(ChartMath.colorIndexOf(line.modelData, line.index))
                        border.width: 2
                        border.color: AppContext.theme.surfaceContainer
                    }
                }
            }
        }

        Repeater {
            model: chart.labels.length
            delegate: Text {
                required property int index
                visible: index % chart.step === 0
                x: (chart.labels.length > 1 ? plot.width * index / (chart.labels.length - 1) : 0) - width / 2
                y: plot.height + 4
                text: chart.labels[index] ?? ""
                font.pixelSize: 10
                maximumLineCount: 1
                color: AppContext.theme.onSurfaceVariant
            }
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onPositionChanged: mouse => chart.showTip(mouse.x)
            onPressed: mouse => chart.showTip(mouse.x)
            onExited: tip.text = ""
            onReleased: tip.text = ""
        }
        ChartTip {
            id: tip
        }
    }

    function showTip(x) {
        if (chart.labels.length === 0)
            return
        const i = ChartMath.nearestIndex(x, chart.labels.length, plot.width)
        const parts = []
        for (let s = 0; s < chart.series.length; ++s)
            parts.push(chart.labels[i] + " · " + chart.series[s].name + ": " + chart.format(ChartMath.valueAt(chart.series[s], i)))
        tip.atX = chart.labels.length > 1 ? plot.width * i / (chart.labels.length - 1) : 0
        tip.atY = 20
        tip.text = parts.join("\n")
    }
}
