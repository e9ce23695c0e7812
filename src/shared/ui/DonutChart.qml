pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A donut of the five largest items and the rest, 140 × 140 (sections 26 thick around a hole
// of 40, 2 apart), with a legend row per slice: colour, label, share and value. Nothing is
// shown when the items add up to nothing.
Flow {
    id: chart

    // [{label, value}]
    property var items: []
    property string restLabel: qsTrId("otherWord")
    // "qty" shows values by Fmt.qty, anything else by Fmt.n.
    property string valueFormat: "n"
    readonly property var slices: ChartMath.donutSlices(chart.items, chart.restLabel)
    readonly property bool empty: chart.slices.length === 0
    readonly property real gapDegrees: chart.slices.length > 1 ? 2 / 53 * 180 / Math.PI : 0

    function format(v) { return chart.valueFormat === "qty" ? Fmt.qty(v) : Fmt.n(v) }

    visible: !chart.empty
    spacing: 16

    Item {
        id: ring
        objectName: "donutRing"
        width: 140
        height: 140

        Repeater {
            model: chart.slices
            delegate: Shape {
                id: slice
                required property var modelData
                required property int index
                anchors.fill: parent
                ShapePath {
                    strokeWidth: 26
                    strokeColor: AppContext.theme.status.series(slice.modelData.colorIndex)
                    fillColor: "transparent"
                    capStyle: ShapePath.FlatCap
                    PathAngleArc {
                        centerX: 70
                        centerY: 70
                        radiusX: 53
                        radiusY: 53
                        startAngle: slice.modelData.start - 90 + chart.gapDegrees / 2
                        sweepAngle: Math.max(slice.modelData.sweep - chart.gapDegrees, 0.01)
                    }
                }
            }
        }
    }

    ColumnLayout {
        width: Math.max(Math.min(chart.width - (chart.width >= 140 + 16 + 180 ? 156 : 0), 420), 160)
        spacing: 6

        Repeater {
            model: chart.slices
            delegate: RowLayout {
                id: entry
                required property var modelData
                required property int index
                objectName: "donutLegend" + entry.index
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    Layout.preferredWidth: 10
                    Layout.preferredHeight: 10
                    radius: 3
                    color: AppContext.theme.status.series(entry.modelData.colorIndex)
                }
                Label {
                    objectName: "donutLabel"
                    Layout.fillWidth: true
                    text: entry.modelData.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppContext.theme.onSurface
                }
                Label {
                    objectName: "donutShare"
                    text: Fmt.n(entry.modelData.share, 1) + "% · " + chart.format(entry.modelData.value)
                    font.pixelSize: 12
                    color: AppContext.theme.onSurfaceVariant
                }
            }
        }
    }
}
