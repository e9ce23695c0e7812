pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// The right-hand pane of the till: open carts, customer, lines, totals and the pay buttons.
Item {
    id: pane
    objectName: "cartPane"

    required property KassaController controller
    readonly property CartProvider cart: AppContext.cart

    signal priceRequested(int line)
    signal qtyRequested(int line)
    signal lineDiscountRequested(int line)
    signal cartDiscountRequested()
    signal customerRequested()

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        // Open carts.
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            ListView {
                id: cartChips
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                orientation: ListView.Horizontal
                spacing: 6
                clip: true
                model: pane.cart.cartSizes
                delegate: Button {
                    id: chip
                    objectName: "cartChip" + chip.index
                    required property int index
                    required property int modelData
                    height: 36
                    focusPolicy: Qt.NoFocus
                    checkable: false
                    flat: pane.cart.active !== chip.index
                    highlighted: pane.cart.active === chip.index
                    text: qsTrId("cartTab") + " " + (chip.index + 1) + (chip.modelData > 0 ? " · " + chip.modelData : "")
                    font.pixelSize: 13
                    topInset: 0
                    bottomInset: 0
                    onClicked: pane.cart.switchCart(chip.index)
                }
            }
            ToolButton {
                objectName: "newCartButton"
                focusPolicy: Qt.NoFocus
                ToolTip.visible: hovered
                ToolTip.text: qsTrId("newCart")
                onClicked: pane.cart.newCart()
                contentItem: Icon { name: "add_shopping_cart"; size: 20; color: AppContext.theme.onSurface }
            }
            ToolButton {
                focusPolicy: Qt.NoFocus
                visible: pane.cart.cartCount > 1
                ToolTip.visible: hovered
                ToolTip.text: qsTrId("close")
                onClicked: pane.cart.closeCart()
                contentItem: Icon { name: "close"; size: 20; color: AppContext.theme.onSurface }
            }
        }

        // Customer and clearing.
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 38
                radius: 19
                color: customerArea.pressed ? AppContext.theme.surfaceContainerHighest : AppContext.theme.surfaceContainerHigh
                border.width: 1
                border.color: pane.cart.hasCustomer ? AppContext.theme.primary : AppContext.theme.outlineVariant
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 8
                    Icon {
                        name: "person"
                        size: 18
                        color: pane.cart.hasCustomer ? AppContext.theme.primary : AppContext.theme.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        text: pane.cart.hasCustomer ? pane.cart.customerName : qsTrId("noCustomer")
                        elide: Text.ElideRight
                        font.pixelSize: 14
                        color: pane.cart.hasCustomer ? AppContext.theme.onSurface : AppContext.theme.onSurfaceVariant
                    }
                    Icon { name: "expand_more"; size: 18; color: AppContext.theme.onSurfaceVariant }
                }
                MouseArea {
                    id: customerArea
                    objectName: "customerChip"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: pane.customerRequested()
                }
            }
            ToolButton {
                focusPolicy: Qt.NoFocus
                enabled: pane.cart.hasLines
                ToolTip.visible: hovered
                ToolTip.text: qsTrId("clearCart")
                onClicked: pane.controller.clearCart()
                contentItem: Icon {
                    name: "delete_sweep"
                    size: 20
                    color: parent.enabled ? AppContext.theme.status.err : AppContext.theme.outline
                }
            }
        }

        // Lines.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: AppContext.theme.cardRadius
            color: AppContext.theme.surfaceContainer
            clip: true

            ListView {
                id: lines
                anchors.fill: parent
                anchors.margins: 6
                visible: pane.cart.hasLines
                model: pane.cart.lines
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: Column {
                    id: lineItem
                    required property int index
                    required property var modelData
                    width: lines.width
                    CartLineRow {
                        width: parent.width
                        line: lineItem.modelData
                        onPriceTapped: pane.priceRequested(lineItem.index)
                        onQtyTapped: pane.qtyRequested(lineItem.index)
                        onMinus: pane.controller.step(lineItem.index, -1)
                        onPlus: pane.controller.step(lineItem.index, 1)
                        onDiscountTapped: pane.lineDiscountRequested(lineItem.index)
                        onRemoveTapped: pane.cart.remove(lineItem.index)
                    }
                    Rectangle {
                        width: parent.width
                        height: 1
                        visible: lineItem.index < lines.count - 1
                        color: AppContext.theme.outlineVariant
                    }
                }
                // Keep the newest line in view.
                onCountChanged: positionViewAtEnd()
            }
            EmptyState {
                anchors.fill: parent
                visible: !pane.cart.hasLines
                text: qsTrId("cartEmpty")
                subtitle: qsTrId("cartHint")
                icon: "shopping_cart"
            }
        }

        // Totals.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                text: qsTrId("total")
                font.pixelSize: 14
                color: AppContext.theme.onSurfaceVariant
            }
            Button {
                focusPolicy: Qt.NoFocus
                enabled: pane.cart.hasLines
                flat: true
                topInset: 0
                bottomInset: 0
                font.pixelSize: 13
                text: pane.cart.discount > 0 ? qsTrId("discount") + ": -" + Fmt.n(pane.cart.discount) : qsTrId("discount")
                onClicked: pane.cartDiscountRequested()
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "cartTotal"
                text: Fmt.n(pane.cart.total)
                font.pixelSize: 30
                font.bold: true
                color: AppContext.theme.onSurface
            }
            Label {
                Layout.alignment: Qt.AlignBaseline
                text: AppContext.settings.currency
                font.pixelSize: 14
                color: AppContext.theme.onSurfaceVariant
            }
        }
        Label {
            Layout.alignment: Qt.AlignRight
            visible: AppContext.settings.showProfit && pane.cart.hasLines
            text: qsTrId("expectedProfit") + ": " + Fmt.n(pane.cart.expectedProfit)
            font.pixelSize: 12
            color: AppContext.theme.status.ok
        }

        // A positioner, not a grid layout: Qt 6.4's grid layout can leave out the debt tile when
        // it is shown while the pane changes height (the narrow till's search card opening).
        Grid {
            id: payTiles
            Layout.fillWidth: true
            // The width comes from the pane, never from the tiles inside.
            Layout.preferredWidth: 1
            readonly property int tiles: pane.cart.hasCustomer ? 6 : 5
            readonly property real cellWidth: (width - (columns - 1) * spacing) / columns
            columns: pane.width >= tiles * 84 ? tiles : Math.ceil(tiles / 2)
            spacing: 6
            PayTile { objectName: "payNAQD"; hotkey: "F1"; width: payTiles.cellWidth; label: qsTrId("naqd"); iconName: "payments"; accent: true; onClicked: pane.controller.pay("NAQD") }
            PayTile { objectName: "payKARTA"; hotkey: "F2"; width: payTiles.cellWidth; label: qsTrId("karta"); iconName: "credit_card"; onClicked: pane.controller.pay("KARTA") }
            PayTile { objectName: "payCLICK"; hotkey: "F3"; width: payTiles.cellWidth; label: qsTrId("click"); iconName: "phone_iphone"; onClicked: pane.controller.pay("CLICK") }
            PayTile {
                objectName: "payQARZ"
                hotkey: "F4"
                width: payTiles.cellWidth
                visible: pane.cart.hasCustomer
                label: qsTrId("qarz")
                iconName: "account_balance_wallet"
                onClicked: pane.controller.pay("QARZ")
            }
            PayTile { objectName: "payMIXED"; hotkey: "F5"; width: payTiles.cellWidth; label: qsTrId("mixed"); iconName: "call_split"; onClicked: pane.controller.pay("MIXED") }
            PayTile { objectName: "payPRINT"; hotkey: "F6"; width: payTiles.cellWidth; label: qsTrId("print"); sub: qsTrId("lastReceipt"); iconName: "print"; onClicked: pane.controller.printLast() }
        }

        // Small and out of the way: whether the server answers and how many operations wait.
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            Icon {
                name: pane.controller.online ? "cloud_done" : "cloud_off"
                size: 14
                color: pane.controller.online ? AppContext.theme.status.ok : AppContext.theme.status.warn
            }
            Label {
                objectName: "syncState"
                Layout.fillWidth: true
                text: pane.controller.syncState
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: AppContext.theme.onSurfaceVariant
            }
        }
    }
}
