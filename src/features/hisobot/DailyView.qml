pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// The day's figures: the shift banner, eight tiles and the payment methods with their shares.
ColumnLayout {
    id: view

    property var report: ({})
    property bool wide: true
    readonly property color ok: AppContext.theme.status.ok

    spacing: 12

    Rectangle {
        objectName: "shiftBanner"
        Layout.fillWidth: true
        implicitHeight: shiftRow.implicitHeight + 20
        radius: AppContext.theme.cardRadius
        color: view.report.closed ? Qt.rgba(view.ok.r, view.ok.g, view.ok.b, 0.12) : AppContext.theme.surfaceContainerHigh

        RowLayout {
            id: shiftRow
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10
            Icon {
                name: view.report.closed ? "lock" : "lock_open"
                size: 22
                color: view.report.closed ? view.ok : AppContext.theme.onSurfaceVariant
            }
            Label {
                objectName: "shiftText"
                Layout.fillWidth: true
                text: view.report.closed ? qsTrId("dayClosed") + "\n" + view.report.shiftLine : qsTrId("closeShift")
                wrapMode: Text.Wrap
                color: AppContext.theme.onSurface
            }
            Button {
                objectName: "shiftsLink"
                flat: true
                text: qsTrId("shifts")
                onClicked: AppContext.router.go("/tarix/shifts")
            }
        }
    }

    GridLayout {
        Layout.fillWidth: true
        columns: view.wide ? 4 : 2
        columnSpacing: 8
        rowSpacing: 8
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("revenue")
            value: Fmt.shortNum(view.report.revenue)
            subtitle: qsTrId("receiptsCount") + ": " + view.report.receiptsCount
            valueColor: AppContext.theme.primary
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("returns")
            value: Fmt.shortNum(view.report.returnsTotal)
            valueColor: view.report.returnsTotal > 0 ? AppContext.theme.status.warn : "transparent"
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("netRevenue")
            value: Fmt.shortNum(view.report.netRevenue)
            valueColor: AppContext.theme.status.info
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("cost")
            value: Fmt.shortNum(view.report.cost)
        }
        StatTile {
            objectName: "dayGross"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("grossProfit")
            value: Fmt.shortNum(view.report.grossProfit)
            subtitle: view.report.hasMargin ? qsTrId("margin") + ": " + Fmt.pct(view.report.margin) : ""
            valueColor: view.ok
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("expenses")
            value: Fmt.shortNum(view.report.expenses)
            valueColor: view.report.expenses > 0 ? AppContext.theme.status.warn : "transparent"
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("netProfit")
            value: Fmt.shortNum(view.report.netProfit)
            valueColor: view.report.netProfit >= 0 ? view.ok : AppContext.theme.status.err
        }
        StatTile {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96
            Layout.preferredWidth: 1
            label: qsTrId("cashExpected")
            value: Fmt.shortNum(view.report.cashExpected)
            subtitle: qsTrId("closeShift")
            valueColor: AppContext.theme.primary
        }
    }

    Label {
        text: qsTrId("byMethod")
        font.bold: true
        color: AppContext.theme.onSurface
    }
    Label {
        visible: view.report.methods.length === 0
        text: qsTrId("noSalesToday")
        font.pixelSize: 12
        color: AppContext.theme.onSurfaceVariant
    }
    Repeater {
        model: view.report.methods
        delegate: RowLayout {
            id: method
            required property var modelData
            required property int index
            objectName: "methodRow" + index
            Layout.fillWidth: true
            Label {
                objectName: "methodName"
                Layout.fillWidth: true
                text: method.modelData.name
                font.bold: true
                elide: Text.ElideRight
                color: AppContext.theme.onSurface
            }
            Label {
                text: Fmt.n(method.modelData.total)
                font.bold: true
                color: AppContext.theme.onSurface
            }
        }
    }
}
