import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Scanner
import Zarivo.Ui

// The cashier's page: search and scanner input, the product grids and the cart pane.
Item {
    id: page

    readonly property CartProvider cart: AppContext.cart
    readonly property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property bool wide: windowWidth >= 900
    readonly property bool filtering: page.cart.query !== "" || page.cart.favOnly

    KassaController {
        id: controller
        cart: AppContext.cart
        onSearchCleared: searchField.text = ""
        onCashDialogRequested: (total) => cashDialog.openFor(total)
        onMixedDialogRequested: (total, hasCustomer) => mixedDialog.openFor(total, hasCustomer)
        onCustomerPickerRequested: customerPicker.open()
        onReceiptReady: (receipt, autoPrint) => receiptPreview.show(receipt, autoPrint)
    }
    Component.onCompleted: {
        controller.start()
        searchField.forceActiveFocus()
    }
    Component.onDestruction: controller.stop()

    ProductGridModel { id: searchModel; cart: AppContext.cart; showAll: false }
    ProductGridModel { id: allModel; cart: AppContext.cart; showAll: true }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        RowLayout {
            id: layout
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12

            // Left column (wide) or the whole page (narrow).
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: page.wide ? 5 : 1
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    TextField {
                        id: searchField
                        objectName: "kassaSearch"
                        Layout.fillWidth: true
                        placeholderText: qsTrId("searchPh")
                        leftPadding: 40
                        rightPadding: text !== "" ? 40 : 12
                        inputMethodHints: Qt.ImhNoPredictiveText
                        onTextChanged: controller.setQuery(text)
                        onAccepted: controller.submitSearch()
                        Keys.onPressed: (event) => { if (controller.onKey(event.key, event.text)) event.accepted = true }
                        Icon {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            name: "search"
                            size: 20
                            color: AppContext.theme.onSurfaceVariant
                        }
                        ToolButton {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: searchField.text !== ""
                            onClicked: { searchField.text = ""; searchField.forceActiveFocus() }
                            contentItem: Icon { name: "close"; size: 18; color: AppContext.theme.onSurfaceVariant }
                        }
                    }
                    Button {
                        checkable: true
                        checked: page.cart.favOnly
                        highlighted: page.cart.favOnly
                        flat: !page.cart.favOnly
                        text: "★ " + qsTrId("favorites")
                        onClicked: { controller.toggleFavOnly(); searchField.forceActiveFocus() }
                    }
                    ToolButton {
                        ToolTip.visible: hovered
                        ToolTip.text: qsTrId("cameraScan")
                        onClicked: page.openScanner()
                        contentItem: Icon { name: "qr_code_scanner"; size: 22; color: AppContext.theme.onSurface }
                    }
                }

                // Wide: the grids fill the left column. Both keep their size while hidden, so
                // that their tiles stay made and the first or last letter typed swaps them at once.
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: page.wide
                    ProductGrid {
                        anchors.fill: parent
                        visible: page.filtering
                        model: searchModel
                        maxCellWidth: 150
                        cellHeightPx: 78
                        emptyText: page.cart.productCount === 0 ? qsTrId("noProducts") : qsTrId("nothingFound")
                        onTapped: (productIndex) => page.tapFromSearch(productIndex)
                        onHeld: (productIndex) => controller.toggleFavorite(productIndex)
                    }
                    ProductGrid {
                        anchors.fill: parent
                        visible: !page.filtering
                        model: allModel
                        maxCellWidth: 170
                        cellHeightPx: 86
                        emptyText: qsTrId("noProducts")
                        onTapped: (productIndex) => controller.tapProduct(productIndex, false)
                        onHeld: (productIndex) => controller.toggleFavorite(productIndex)
                    }
                }

                // Narrow: the cart pane fills the page, the search grid sits below it.
                CartPane {
                    id: narrowPane
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: !page.wide
                    controller: controller
                    onPriceRequested: (line) => page.openPrice(line)
                    onQtyRequested: (line) => page.openQty(line)
                    onLineDiscountRequested: (line) => page.openLineDiscount(line)
                    onCartDiscountRequested: page.openCartDiscount()
                    onCustomerRequested: customerPicker.open()
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: page.height * 0.32
                    visible: !page.wide && page.filtering
                    radius: AppContext.theme.cardRadius
                    color: AppContext.theme.surfaceContainer
                    ProductGrid {
                        anchors.fill: parent
                        anchors.margins: 6
                        model: searchModel
                        maxCellWidth: 150
                        cellHeightPx: 78
                        emptyText: page.cart.productCount === 0 ? qsTrId("noProducts") : qsTrId("nothingFound")
                        onTapped: (productIndex) => page.tapFromSearch(productIndex)
                        onHeld: (productIndex) => controller.toggleFavorite(productIndex)
                    }
                }
            }

            Rectangle {
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                visible: page.wide
                color: AppContext.theme.outlineVariant
            }

            CartPane {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 4
                visible: page.wide
                controller: controller
                onPriceRequested: (line) => page.openPrice(line)
                onQtyRequested: (line) => page.openQty(line)
                onLineDiscountRequested: (line) => page.openLineDiscount(line)
                onCartDiscountRequested: page.openCartDiscount()
                onCustomerRequested: customerPicker.open()
            }
        }
    }

    function tapFromSearch(productIndex) {
        controller.tapProduct(productIndex, true)
        searchField.forceActiveFocus()
    }

    // Dialogs: the line being edited is remembered while its dialog is open.
    property int editedLine: -1
    function openPrice(line) {
        page.editedLine = line
        priceDialog.openFor(page.cart.lines[line].price)
    }
    function openQty(line) {
        page.editedLine = line
        qtyDialog.openFor(page.cart.lines[line].qty)
    }
    function openLineDiscount(line) {
        const l = page.cart.lines[line]
        page.editedLine = line
        lineDiscount.openFor(l.qty * l.price, l.discount, false, "")
    }
    function openCartDiscount() {
        cartDiscount.openFor(page.cart.linesTotal, page.cart.discount, true, page.cart.discountNote)
    }

    PriceDialog { id: priceDialog; onSaved: (price) => page.cart.setPrice(page.editedLine, price) }
    QtyDialog { id: qtyDialog; onSaved: (qty) => page.cart.setQty(page.editedLine, qty) }
    DiscountDialog { id: lineDiscount; onApplied: (amount, note) => page.cart.setLineDiscount(page.editedLine, amount) }
    DiscountDialog { id: cartDiscount; onApplied: (amount, note) => page.cart.setCartDiscount(amount, note) }
    CashDialog { id: cashDialog; onPaid: (given, change) => controller.payCash(given, change) }
    MixedPaymentDialog { id: mixedDialog; onPaid: (payments) => controller.payMixed(payments) }
    CustomerPicker { id: customerPicker }
    ReceiptPreview { id: receiptPreview }
    // The camera screen loads on first use: the media backend stays idle for keyboard-only tills.
    Loader {
        id: scannerLoader
        active: false
        sourceComponent: ScannerScreen { onCodeReturned: (code) => controller.scanCode(code) }
        onLoaded: (scannerLoader.item as ScannerScreen).open()
    }
    function openScanner() {
        if (scannerLoader.item)
            (scannerLoader.item as ScannerScreen).open()
        else
            scannerLoader.active = true
    }
}
