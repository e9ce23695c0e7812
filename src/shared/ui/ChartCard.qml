pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A card with its title and a chart/table switch; below, the extra control, the legend (chart
// mode only) and then the chart or the same figures as a table. Chart mode at first.
SectionCard {
    id: card

    property Component chart
    property var columns: []
    property var rows: []
    property bool lastIsTotal: false
    property Component extra
    property var legendNames: []
    property var legendColors: []
    property bool tableMode: false

    actions: [
        ToolButton {
            objectName: "chartMode"
            implicitWidth: 36
            implicitHeight: 36
            checkable: true
            checked: !card.tableMode
            contentItem: Icon {
                name: "bar_chart"
                size: 20
                color: card.tableMode ? AppContext.theme.onSurfaceVariant : AppContext.theme.primary
            }
            ToolTip.visible: hovered
            ToolTip.text: qsTrId("chartWord")
            onClicked: card.tableMode = false
        },
        ToolButton {
            objectName: "tableMode"
            implicitWidth: 36
            implicitHeight: 36
            checkable: true
            checked: card.tableMode
            contentItem: Icon {
                name: "table_chart"
                size: 20
                color: card.tableMode ? AppContext.theme.primary : AppContext.theme.onSurfaceVariant
            }
            ToolTip.visible: hovered
            ToolTip.text: qsTrId("tableWord")
            onClicked: card.tableMode = true
        }
    ]

    Loader {
        Layout.fillWidth: true
        active: card.extra !== null
        visible: active
        sourceComponent: card.extra
    }
    ChartLegend {
        Layout.fillWidth: true
        visible: !card.tableMode && card.legendNames.length > 0
        names: card.legendNames
        colorIndices: card.legendColors
    }
    Loader {
        objectName: "chartLoader"
        Layout.fillWidth: true
        Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
        active: !card.tableMode && card.chart !== null
        visible: active
        sourceComponent: card.chart
    }
    SimpleTable {
        objectName: "chartTable"
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        visible: card.tableMode
        columns: card.columns
        rows: card.rows
        lastIsTotal: card.lastIsTotal
    }
}
