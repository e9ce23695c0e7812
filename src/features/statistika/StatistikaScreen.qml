import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Sozlamalar
import Zarivo.Statistika
import Zarivo.Ui

// The components below are made by the kit's loaders, outside this file's context, so they
// cannot be bound; they read this file's ids by name.
// qmllint disable unqualified

// The store's figures over 6 to 36 months: tiles and chart cards, each switchable to its table,
// and the same report as Excel or PDF.
Item {
    id: screen
    objectName: "statistikaScreen"

    readonly property alias controller: stats
    readonly property bool wide: screen.width >= 900

    StatistikaController {
        id: stats
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
    }

    EmptyState {
        anchors.fill: parent
        visible: !stats.hasStore
        text: qsTrId("noStores")
        icon: "store"
    }

    RefreshPage {
        id: page
        objectName: "statistikaPage"
        anchors.fill: parent
        visible: stats.hasStore
        onRefresh: stats.reload()

        Flow {
            width: page.columnWidth
            spacing: 8
            Label {
                visible: screen.wide
                height: 40
                verticalAlignment: Text.AlignVCenter
                text: qsTrId("navStatistika")
                font.pixelSize: 22
                font.bold: true
                color: AppContext.theme.onSurface
            }
            Segmented {
                objectName: "monthsChoice"
                options: [{ value: 6, label: "6 " + qsTrId("monthsWord") }, { value: 12, label: "12 " + qsTrId("monthsWord") },
                          { value: 24, label: "24 " + qsTrId("monthsWord") }, { value: 36, label: "36 " + qsTrId("monthsWord") }]
                selected: stats.months
                onChosen: value => stats.months = value
            }
            ExportButtons {
                excelTip: qsTrId("exportExcel")
                pdfTip: qsTrId("exportPdf")
                onExported: format => stats.exportReport(format)
            }
        }

        ModelSection {
            objectName: "statsSection"
            width: page.columnWidth
            model: stats.report
            delegate: StatsView {
                report: stats.report.result
                wide: screen.wide
                controller: stats
            }
        }
    }
}
