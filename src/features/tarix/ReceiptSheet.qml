pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Templates as T
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Tarix
import Zarivo.Ui

// A server receipt in a bottom sheet, 85 % of the window high and draggable up to 95 %: its
// figures, lines and payments, reprinting, and the way to a return.
Popup {
    id: sheet
    objectName: "receiptSheet"

    required property TarixController controller
    property var receipt: ({})
    property var _after: null
    readonly property real _openHeight: sheet.parent ? sheet.parent.height * 0.85 : 560
    property real _height: _openHeight

    signal printRequested(var receipt)
    signal returnRequested(var receipt, var after)

    function openFor(receipt, after) {
        sheet.receipt = receipt
        sheet._after = after || null
        sheet.open()
    }

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: sheet.parent ? Math.min(sheet.parent.width, 720) : 360
    height: sheet._height
    x: sheet.parent ? (sheet.parent.width - width) / 2 : 0
    y: sheet.parent ? sheet.parent.height - height : 0
    padding: 0

    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surfaceContainerHigh
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary
    Material.primary: AppContext.theme.primary

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    onAboutToShow: sheet._height = sheet._openHeight

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The handle: dragging it up makes the sheet taller (to 95 %), down far enough closes it.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 24
            Rectangle {
                anchors.centerIn: parent
                width: 36
                height: 4
                radius: 2
                color: AppContext.theme.outlineVariant
            }
            DragHandler {
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                property real _start: 0
                onActiveChanged: {
                    if (active) {
                        _start = sheet._height
                    } else if (sheet._height < sheet._openHeight * 0.6) {
                        sheet.close()
                    }
                }
                onTranslationChanged: if (active) {
                    const max = sheet.parent ? sheet.parent.height * 0.95 : sheet._openHeight
                    sheet._height = Math.max(120, Math.min(max, _start - translation.y))
                }
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: parent.width
                spacing: 6

                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    text: qsTrId("receipt") + " " + (sheet.receipt.number || "")
                    font.pixelSize: 20
                    font.bold: true
                }
                KvRow {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    label: qsTrId("date")
                    value: Fmt.dateTime(sheet.receipt.sold_at)
                }
                KvRow {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    label: qsTrId("cashier")
                    value: sheet.receipt.cashier_name || "—"
                }
                KvRow {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    label: qsTrId("customer")
                    value: sheet.receipt.customer_name || "—"
                }
                KvRow {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    visible: (sheet.receipt.local_number || "") !== ""
                    label: "Local"
                    value: sheet.receipt.local_number || ""
                }
                KvRow {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    label: qsTrId("cost")
                    value: Fmt.n(sheet.receipt.total_cost)
                }
                KvRow {
                    objectName: "sheetProfit"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    label: qsTrId("profit")
                    value: Fmt.n(sheet.controller.profitOf(sheet.receipt))
                    bold: true
                    valueColor: sheet.controller.profitOf(sheet.receipt) >= 0 ? AppContext.theme.status.ok : AppContext.theme.status.warn
                }
                MenuSeparator { Layout.fillWidth: true }
                Repeater {
                    // By index: a list of maps as the model would hand each map's keys to the delegate.
                    model: (sheet.receipt.lines || []).length
                    delegate: RowLayout {
                        id: lineRow
                        required property int index
                        readonly property var modelData: sheet.receipt.lines[index]
                        Layout.fillWidth: true
                        Layout.leftMargin: 20
                        Layout.rightMargin: 20
                        spacing: 8
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: lineRow.modelData.name_snapshot || ""
                                font.weight: Font.DemiBold
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: Fmt.n(lineRow.modelData.qty, 3) + " × " + Fmt.n(lineRow.modelData.unit_price)
                                      + " · " + qsTrId("unitCost") + " " + Fmt.n(lineRow.modelData.unit_cost)
                                color: AppContext.theme.onSurfaceVariant
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                            }
                        }
                        Label {
                            text: Fmt.n(lineRow.modelData.line_total)
                            font.bold: true
                        }
                    }
                }
                MenuSeparator { Layout.fillWidth: true }
                KvRow {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    visible: Fmt.toDouble(sheet.receipt.discount) > 0
                    label: qsTrId("discount")
                    value: "-" + Fmt.n(sheet.receipt.discount)
                }
                KvRow {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    label: qsTrId("total")
                    value: Fmt.money(sheet.receipt.total)
                    bold: true
                }
                PayChips {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    model: sheet.controller.payChips(sheet.receipt.payments || [])
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 20
                    spacing: 12
                    OutlinedButton {
                        objectName: "sheetPrint"
                        Layout.fillWidth: true
                        text: qsTrId("print")
                        iconName: "print"
                        onClicked: sheet.printRequested(sheet.receipt)
                    }
                    Button {
                        objectName: "sheetReturn"
                        Layout.fillWidth: true
                        text: qsTrId("makeReturn")
                        highlighted: true
                        Material.accent: AppContext.theme.status.err
                        onClicked: {
                            const receipt = sheet.receipt
                            const after = sheet._after
                            sheet.close()
                            sheet.returnRequested(receipt, after)
                        }
                    }
                }
            }
        }
    }
}
