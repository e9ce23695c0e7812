import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core

// The tooltip of a chart: a small card near the touched point, kept inside the chart.
Rectangle {
    id: tip

    property string text
    property real atX: 0
    property real atY: 0

    visible: tip.text !== ""
    z: 10
    width: tipText.implicitWidth + 16
    height: tipText.implicitHeight + 10
    x: Math.max(0, Math.min(tip.atX - width / 2, (tip.parent ? tip.parent.width : width) - width))
    y: Math.max(0, tip.atY - height - 8)
    radius: 6
    color: AppContext.theme.onSurface
    opacity: 0.92

    Label {
        id: tipText
        objectName: "chartTipText"
        anchors.centerIn: parent
        text: tip.text
        color: AppContext.theme.surface
        font.pixelSize: 12
    }
}
