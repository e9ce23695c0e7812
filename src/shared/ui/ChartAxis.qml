pragma ComponentBehavior: Bound
import QtQuick
import Zarivo.Core
import Zarivo.Ui

// The left scale of a chart: horizontal grid lines only, 1 wide in the outline colour at 50 %,
// and the short value of each line at size 10 in a muted colour. Fills its parent; the plot
// starts `axisWidth` from the left.
Item {
    id: axis

    property var scale: ({ top: 1, bottom: 0, ticks: [0, 0.25, 0.5, 0.75, 1] })
    property real plotHeight: height
    property real axisWidth: 40

    Repeater {
        model: axis.scale.ticks
        delegate: Item {
            id: tick
            required property var modelData
            readonly property real at: ChartMath.yOf(tick.modelData, axis.scale, axis.plotHeight)
            width: axis.width
            height: 1
            y: tick.at

            Rectangle {
                x: axis.axisWidth
                width: parent.width - axis.axisWidth
                height: 1
                color: Qt.rgba(AppContext.theme.outline.r, AppContext.theme.outline.g, AppContext.theme.outline.b, 0.5)
            }
            Text {
                width: axis.axisWidth - 4
                y: -height / 2
                text: Fmt.shortNum(tick.modelData)
                horizontalAlignment: Text.AlignRight
                font.pixelSize: 10
                maximumLineCount: 1
                elide: Text.ElideLeft
                color: AppContext.theme.onSurfaceVariant
            }
        }
    }
}
