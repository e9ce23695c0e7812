pragma ComponentBehavior: Bound
import QtQuick
import Zarivo.Core
import Zarivo.Ui

// A row of bars whose height (8 + 80 × value / max) and strength follow the value, in palette
// colour 0; labels under every bar below 13 bars, else under every third. 120 high.
Item {
    id: chart

    property var labels: []
    property var values: []
    readonly property var bars: ChartMath.heatBars(chart.labels, chart.values)

    implicitHeight: 120
    implicitWidth: 200

    Row {
        id: row
        width: chart.width
        height: 100
        spacing: 2

        Repeater {
            model: chart.bars
            delegate: Item {
                id: cell
                required property var modelData
                required property int index
                width: chart.bars.length > 0 ? (row.width - row.spacing * (chart.bars.length - 1)) / chart.bars.length : 0
                height: row.height

                Item {
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    width: parent.width
                    height: cell.modelData.height
                    clip: true
                    Rectangle {
                        width: parent.width
                        height: parent.height + 3
                        radius: 3
                        color: AppContext.theme.status.series(0)
                        opacity: cell.modelData.opacity
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: chart.showTip(cell, cell.modelData)
                    onPressed: chart.showTip(cell, cell.modelData)
                    onExited: tip.text = ""
                    onReleased: tip.text = ""
                }
            }
        }
    }
    Row {
        y: 102
        width: chart.width
        spacing: 2
        Repeater {
            model: chart.bars
            delegate: Item {
                id: labelCell
                required property var modelData
                width: chart.bars.length > 0 ? (row.width - row.spacing * (chart.bars.length - 1)) / chart.bars.length : 0
                height: 16
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: labelCell.modelData.showLabel
                    text: labelCell.modelData.label
                    font.pixelSize: 10
                    color: AppContext.theme.onSurfaceVariant
                }
            }
        }
    }

    function showTip(item, bar) {
        const p = item.mapToItem(chart, item.width / 2, item.height - bar.height)
        tip.atX = p.x
        tip.atY = p.y
        tip.text = bar.label + ": " + Fmt.n(bar.value)
    }

    ChartTip {
        id: tip
    }
}
