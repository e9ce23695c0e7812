import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Kunlik
import Zarivo.Sozlamalar
import Zarivo.Ui

// The components below are made by the kit's loaders, outside this file's context, so they
// cannot be bound; they read this file's ids by name.
// qmllint disable unqualified

// The payment report of the store for a day, a month or a year, with its files, the sending to
// Telegram and, for a day, every receipt to open and print again.
Item {
    id: screen
    objectName: "kunlikScreen"

    readonly property alias controller: kunlik
    readonly property bool wide: screen.width >= 700

    KunlikController {
        id: kunlik
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
    }

    EmptyState {
        anchors.fill: parent
        visible: !kunlik.hasStore
        text: qsTrId("noStores")
        icon: "store"
    }

    RefreshPage {
        id: page
        objectName: "kunlikPage"
        anchors.fill: parent
        visible: kunlik.hasStore
        onRefresh: kunlik.reload()

        RowLayout {
            width: page.columnWidth
            spacing: 4
            // Below 900 wide the top bar already shows the title.
            Item {
                Layout.fillWidth: true
                visible: screen.width < 900
            }
            Label {
                Layout.fillWidth: true
                visible: screen.width >= 900
                text: qsTrId("navKunlik")
                font.pixelSize: 22
                font.bold: true
                elide: Text.ElideRight
                color: AppContext.theme.onSurface
            }
            ExportButtons {
                excelTip: qsTrId("exportExcel")
                pdfTip: qsTrId("exportPdf")
                onExported: format => kunlik.exportReport(format)
            }
            ToolButton {
                objectName: "sendTelegram"
                visible: kunlik.canSend
                implicitWidth: 40
                implicitHeight: 40
                contentItem: Icon {
                    name: "send"
                    size: 20
                    color: AppContext.theme.status.info
                }
                ToolTip.visible: hovered
                ToolTip.text: qsTrId("sendTelegram")
                onClicked: kunlik.telegram()
            }
        }

        SectionCard {
            width: page.columnWidth
            Segmented {
                objectName: "periodKind"
                options: [{ value: "day", label: qsTrId("periodDay") }, { value: "month", label: qsTrId("periodMonth") },
                          { value: "year", label: qsTrId("periodYear") }]
                selected: kunlik.kind
                onChosen: value => kunlik.kind = value
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                ComboBox {
                    objectName: "yearBox"
                    implicitWidth: 170
                    model: kunlik.years
                    displayText: qsTrId("yearLabel") + ": " + currentText
                    currentIndex: kunlik.years.length > 0 ? kunlik.years[0] - kunlik.year : 0
                    onActivated: index => kunlik.year = kunlik.years[index]
                }
                ComboBox {
                    objectName: "monthBox"
                    visible: kunlik.kind !== "year"
                    implicitWidth: 170
                    model: kunlik.monthNames
                    currentIndex: kunlik.month - 1
                    onActivated: index => kunlik.month = index + 1
                }
                ComboBox {
                    objectName: "dayBox"
                    visible: kunlik.kind === "day"
                    implicitWidth: 90
                    model: Array.from({ length: kunlik.daysInMonth }, (x, i) => i + 1)
                    displayText: String(kunlik.day)
                    currentIndex: kunlik.day - 1
                    onActivated: index => kunlik.day = index + 1
                }
            }
        }

        ModelSection {
            objectName: "kunlikReport"
            width: page.columnWidth
            model: kunlik.report
            delegate: PaymentReportView {
                report: kunlik.report.result
                wide: screen.wide
                onOpenReceipt: receipt => receiptDialog.openFor(receipt)
                onPrintReceipt: map => preview.show(map, false)
            }
        }
    }

    ReceiptDialog {
        id: receiptDialog
        onPrintRequested: map => preview.show(map, false)
    }
    ReceiptPreview {
        id: preview
        objectName: "kunlikPreview"
    }
}
