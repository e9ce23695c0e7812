pragma ComponentBehavior: Bound
import QtQuick
import Zarivo.Core
import Zarivo.Ui

// Grouped vertical bars: one group per label, one bar per series in the series colour. Wider
// than its place, it keeps its natural width and scrolls sideways.
Item {
    id: chart

    property var labels: []
    // [{name, values, colorIndex}]
    property var series: []
    property real chartHeight: 180
    // Tooltip values.
    // "qty" shows values by Fmt.qty, anything else by Fmt.n.
    property string valueFormat: "n"

    readonly property var scale: ChartMath.barsScale(chart.series)
    readonly property real axisWidth: 40
    readonly property real natural: ChartMath.barsNaturalWidth(chart.labels.length, chart.series.length)
    readonly property real available: Math.max(chart.width - chart.axisWidth - 4, 0)
    readonly property real plotWidth: Math.max(chart.available, chart.natural)
    readonly property real plotHeight: chart.chartHeight - 20
    // Labels get about 40 units each of the width the bars are drawn over.
    readonly property int step: ChartMath.labelStep(chart.labels.length, chart.plotWidth + chart.axisWidth + 4)
    readonly property real barWidth: chart.series.length <= 1 ? 14 : 8
    readonly property bool scrolls: chart.natural > chart.available

    function format(v) { return chart.valueFormat === "qty" ? Fmt.qty(v) : Fmt.n(v) }

    implicitHeight: chart.chartHeight
    implicitWidth: 200

    ChartAxis {
        x: 0
        width: chart.width
        height: chart.plotHeight
        plotHeight: chart.plotHeight
        scale: chart.scale
        axisWidth: chart.axisWidth
    }

    Flickable {
        id: flick
        objectName: "barsFlick"
        x: chart.axisWidth + 4
        width: chart.available
        height: chart.chartHeight
        contentWidth: chart.plotWidth
        contentHeight: chart.chartHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: chart.scrolls
        clip: true
        // Months and days run left to right; a chart that scrolls opens at its latest values.
        onContentWidthChanged: flick.contentX = Math.max(0, flick.contentWidth - flick.width)
        onWidthChanged: flick.contentX = Math.max(0, flick.contentWidth - flick.width)

        Repeater {
            model: chart.labels.length
            delegate: Item {
                id: group
                required property int index
                readonly property real groupWidth: chart.labels.length > 0 ? chart.plotWidth / chart.labels.length : 0
                readonly property var bars: ChartMath.barsAt(chart.series, group.index, chart.scale, chart.plotHeight)
                x: group.index * group.groupWidth
                width: group.groupWidth
                height: chart.chartHeight

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: chart.plotHeight
                    spacing: 2
                    Repeater {
                        model: group.bars
                        delegate: Item {
                            id: bar
                            required property var modelData
                            width: chart.barWidth
                            height: chart.plotHeight

                            // Rounded at the far end only: a rounded piece and a square one over
                            // the end at the zero line.
                            Item {
                                y: bar.modelData.y
                                width: parent.width
                                height: bar.modelData.height
                                clip: true
                                Rectangle {
                                    width: parent.width
                                    y: bar.modelData.negative ? -4 : 0
                                    height: parent.height + 4
                                    radius: 4
                                    color: AppContext.theme.status.series(bar.modelData.colorIndex)
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                hoverEnabled: true
                                onPressed: chart.showTip(bar, bar.modelData, group.index)
                                onEntered: chart.showTip(bar, bar.modelData, group.index)
                                onExited: tip.text = ""
                                onReleased: tip.text = ""
                            }
                        }
                    }
                }
                Text {
                    visible: group.index % chart.step === 0
                    y: chart.plotHeight + 4
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: chart.labels[group.index] ?? ""
                    font.pixelSize: 10
                    maximumLineCount: 1
                    color: AppContext.theme.onSurfaceVariant
                }
            }
        }
    }

    function showTip(item, bar, index) {
        const p = item.mapToItem(chart, item.width / 2, bar.y)
        tip.atX = p.x
        tip.atY = p.y
        tip.text = (chart.labels[index] ?? "") + "\n" + bar.series + ": " + chart.format(bar.value)
    }

    ChartTip {
        id: tip
    }
}
