pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// Up to 10 ranking rows: the label, the formatted value and a muted note, over a bar 6 high
// whose filled part is the value's share of the largest.
ColumnLayout {
    id: chart

    // [{label, value, note}]
    property var items: []
    property int colorIndex: 0
    // "qty" shows values by Fmt.qty, anything else by Fmt.n.
    property string valueFormat: "n"
    readonly property var rows: ChartMath.hbarRows(chart.items)

    function format(v) { return chart.valueFormat === "qty" ? Fmt.qty(v) : Fmt.n(v) }

    spacing: 10

    Repeater {
        model: chart.rows
        delegate: ColumnLayout {
            id: row
            required property var modelData
            required property int index
            objectName: "hbarRow" + row.index
            Layout.fillWidth: true
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    text: row.modelData.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppContext.theme.onSurface
                }
                Label {
                    objectName: "hbarValue"
                    text: chart.format(row.modelData.value)
                    font.weight: Font.DemiBold
                    color: AppContext.theme.onSurface
                }
                Label {
                    visible: row.modelData.note !== ""
                    text: row.modelData.note
                    font.pixelSize: 12
                    color: AppContext.theme.onSurfaceVariant
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 6
                radius: 3
                color: AppContext.theme.surfaceContainerHighest
                Rectangle {
                    width: parent.width * row.modelData.fraction
                    height: parent.height
                    radius: 3
                    color: AppContext.theme.status.series(chart.colorIndex)
                    Behavior on width { NumberAnimation { duration: 150 } }
                }
            }
        }
    }
}
