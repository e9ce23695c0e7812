pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core

// Coloured squares (10 × 10, corner 3) with the series names, wrapping, 16 apart.
Flow {
    id: legend

    property var names: []
    // Colour index per name; the position when not given.
    property var colorIndices: []

    spacing: 16

    Repeater {
        model: legend.names
        delegate: Row {
            id: entry
            required property var modelData
            required property int index
            spacing: 6
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                radius: 3
                color: AppContext.theme.status.series(legend.colorIndices.length > entry.index ? legend.colorIndices[entry.index] : entry.index)
            }
            Label {
                text: entry.modelData
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
            }
        }
    }
}
