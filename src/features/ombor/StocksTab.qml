pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ombor
import Zarivo.Ui

// The stocks tab ("stocks") and the low-stock tab ("lowstock") of the selected store.
Item {
    id: tab

    required property var screen
    property alias mode: controller.mode
    readonly property alias controller: controller
    readonly property bool lowTab: controller.mode === "lowstock"

    StocksTabController {
        id: controller
        objectName: "stocksController"
        api: AppContext.api
        auth: AppContext.auth
        sync: AppContext.sync
        settings: AppContext.settings
    }
    Component.onCompleted: controller.load()

    function _tileColor(name) {
        switch (name) {
        case "ok": return AppContext.theme.status.ok
        case "warn": return AppContext.theme.status.warn
        case "err": return AppContext.theme.status.err
        case "info": return AppContext.theme.status.info
        default: return "transparent"
        }
    }
    function _open(row) {
        if (!row.known)
            return
        const product = controller.product(row.productId)
        const stock = controller.stockRow(row.stockId)
        const reload = () => controller.load()
        if (tab.lowTab) {
            if (controller.canWrite)
                tab.screen.goodsIn(product, stock, reload)
            return
        }
        const entries = []
        if (controller.canWrite) {
            entries.push({ key: "goodsIn", label: qsTrId("goodsIn"), icon: "move_to_inbox" })
            entries.push({ key: "supplierReturn", label: qsTrId("supplierReturn"), icon: "undo" })
            entries.push({ key: "level", label: qsTrId("lowStockLevel"), icon: "low_priority",
                           subtitle: Fmt.qty(stock.low_stock) })
        }
        if (row.low)
            entries.push({ key: "restock", label: qsTrId("restock"), icon: "shopping_cart" })
        sheet.product = product
        sheet.stock = stock
        sheet.heading = row.name
        sheet.line = controller.sheetLine(row.stockId)
        sheet.entries = entries
        sheet.open()
    }

    ActionSheet {
        id: sheet
        objectName: "stockSheet"
        property var product: ({})
        property var stock: ({})
        onChosen: (key) => {
            const reload = () => controller.load()
            switch (key) {
            case "goodsIn": tab.screen.goodsIn(sheet.product, sheet.stock, reload); break
            case "supplierReturn": tab.screen.adjustDialog(sheet.product, true, reload); break
            case "level": tab.screen.lowStockLevel(sheet.stock, reload); break
            case "restock": AppContext.router.go("/b2b/restock"); break
            }
        }
    }

    BrandLoader {
        anchors.centerIn: parent
        size: 40
        visible: controller.loading
    }
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: !controller.loading && controller.error !== ""
        spacing: 12
        Label {
            objectName: "stocksError"
            Layout.fillWidth: true
            text: controller.error
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        OutlinedButton {
            Layout.alignment: Qt.AlignHCenter
            text: qsTrId("refresh")
            iconName: "refresh"
            onClicked: controller.load()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !controller.loading && controller.error === ""
        spacing: 8

        GridLayout {
            Layout.fillWidth: true
            columns: tab.lowTab ? 2 : (tab.width >= 700 ? 4 : 2)
            columnSpacing: 8
            rowSpacing: 8
            Repeater {
                model: controller.tiles
                delegate: StatTile {
                    required property var modelData
                    Layout.fillWidth: true
                    label: modelData.label
                    value: modelData.value
                    subtitle: modelData.note
                    valueColor: tab._tileColor(modelData.color)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            visible: !tab.lowTab
            spacing: 8
            TextField {
                objectName: "stockSearch"
                Layout.fillWidth: true
                placeholderText: qsTrId("searchPh")
                selectByMouse: true
                onTextChanged: controller.search = text
            }
            Button {
                objectName: "lowOnlyChip"
                checkable: true
                checked: controller.lowOnly
                flat: !checked
                text: qsTrId("lowStock")
                onToggled: controller.lowOnly = checked
            }
        }
        Button {
            objectName: "restockButton"
            visible: tab.lowTab && controller.rows.length > 0
            flat: true
            text: qsTrId("restock")
            onClicked: AppContext.router.go("/b2b/restock")
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyState {
                anchors.fill: parent
                visible: controller.rows.length === 0
                text: qsTrId(tab.lowTab ? "noLowStock" : "nothingFound")
                icon: tab.lowTab ? "check_circle" : "inbox"
            }
            ListView {
                objectName: "stockList"
                anchors.fill: parent
                clip: true
                model: controller.rows
                onDragEnded: if (contentY < -80) controller.load()
                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    width: ListView.view.width
                    onClicked: tab._open(row.modelData)
                    contentItem: RowLayout {
                        spacing: 12
                        ProductThumb {
                            image: row.modelData.image
                            size: 40
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.name
                                font.bold: true
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.line1
                                font.pixelSize: 12
                                color: AppContext.theme.onSurfaceVariant
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: row.modelData.line2 !== ""
                                text: row.modelData.line2
                                font.pixelSize: 12
                                color: AppContext.theme.onSurfaceVariant
                                elide: Text.ElideRight
                            }
                        }
                        ColumnLayout {
                            spacing: 2
                            Pill {
                                Layout.alignment: Qt.AlignRight
                                text: row.modelData.qtyText
                                kind: row.modelData.tone
                            }
                            Label {
                                Layout.alignment: Qt.AlignRight
                                visible: row.modelData.stateText !== ""
                                text: row.modelData.stateText
                                font.pixelSize: 11
                                color: AppContext.theme.onSurfaceVariant
                            }
                        }
                    }
                }
            }
        }
    }
}
