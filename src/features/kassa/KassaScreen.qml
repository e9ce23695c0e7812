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
        printer: AppContext.printer
        onSearchCleared: searchField.text = ""
        onCashDialogRequested: (total) => cashDialog.openFor(total)
        onMixedDialogRequested: (total, hasCustomer) => mixedDialog.openFor(total, hasCustomer)
        onCustomerPickerRequested: customerPicker.open()
        onDebtConfirmRequested: (customer, amount, debtBefore, debtAfter) => debtDialog.ask(customer, amount, debtBefore, debtAfter)
        onReceiptReady: (receipt, autoPrint) => receiptPreview.show(receipt, autoPrint)
        onSaleCompleted: keyboard.refocus()
    }
    // The next scan must land wherever the focus was left.
    TillKeyboard {
        id: keyboard
        searchField: searchField
        controller: controller
    }
    Component.onCompleted: {
        controller.start()
        searchField.forceActiveFocus()
    }
    Component.onDestruction: controller.stop()

    ProductGridModel { id: searchModel; cart: AppContext.cart; showAll: false }
    ProductGridModel { id: allModel; cart: AppContext.cart; showAll: true }

    // Plain geometry from the width and height of the moment: every resize, whatever crosses the
    // breakpoint together with it, lays the page out at once and the same way.
    Item {
        id: body
        anchors.fill: parent
        anchors.margins: 12

        // Products take 5 parts, the cart 4, around a divider with 12 px either side.
        readonly property real leftWidth: page.wide ? Math.round((body.width - 25) * 5 / 9) : body.width

        // Left column (wide) or the whole page (narrow).
        Item {
            id: leftColumn
            width: body.leftWidth
            height: body.height

            RowLayout {
                id: searchRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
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
                        focusPolicy: Qt.NoFocus
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: searchField.text !== ""
                        onClicked: { searchField.text = ""; searchField.forceActiveFocus() }
                        contentItem: Icon { name: "close"; size: 18; color: AppContext.theme.onSurfaceVariant }
                    }
                }
                Button {
                    focusPolicy: Qt.NoFocus
                    checkable: true
                    checked: page.cart.favOnly
                    highlighted: page.cart.favOnly
                    flat: !page.cart.favOnly
                    // On a phone the star alone, so that the search hint keeps its room.
                    text: page.windowWidth < 600 ? "★" : "★ " + qsTrId("favorites")
                    ToolTip.visible: hovered && page.windowWidth < 600
                    ToolTip.text: qsTrId("favorites")
                    onClicked: { controller.toggleFavOnly(); searchField.forceActiveFocus() }
                }
                ToolButton {
                    focusPolicy: Qt.NoFocus
                    ToolTip.visible: hovered
                    ToolTip.text: qsTrId("cameraScan")
                    onClicked: page.openScanner()
                    contentItem: Icon { name: "qr_code_scanner"; size: 22; color: AppContext.theme.onSurface }
                }
            }

            // Wide: the grids fill the left column. Both keep their size while hidden, so
            // that their tiles stay made and the first or last letter typed swaps them at once.
            Item {
                anchors.fill: parent
                anchors.topMargin: searchRow.height + 10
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
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: searchRow.bottom
                anchors.topMargin: 10
                anchors.bottom: narrowSearch.visible ? narrowSearch.top : parent.bottom
                anchors.bottomMargin: narrowSearch.visible ? 10 : 0
                visible: !page.wide
                controller: controller
                onPriceRequested: (line) => page.openPrice(line)
                onQtyRequested: (line) => page.openQty(line)
                onLineDiscountRequested: (line) => page.openLineDiscount(line)
                onCartDiscountRequested: page.openCartDiscount()
                onCustomerRequested: customerPicker.open()
            }
            Rectangle {
                id: narrowSearch
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: page.height * 0.32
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
            x: body.leftWidth + 12
            width: 1
            height: body.height
            visible: page.wide
            color: AppContext.theme.outlineVariant
        }

        CartPane {
            x: body.leftWidth + 25
            width: body.width - x
            height: body.height
            visible: page.wide
            controller: controller
            onPriceRequested: (line) => page.openPrice(line)
            onQtyRequested: (line) => page.openQty(line)
            onLineDiscountRequested: (line) => page.openLineDiscount(line)
            onCartDiscountRequested: page.openCartDiscount()
            onCustomerRequested: customerPicker.open()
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

    PriceDialog { id: priceDialog; objectName: "priceDialog"; onSaved: (price) => page.cart.setPrice(page.editedLine, price) }
    QtyDialog { id: qtyDialog; objectName: "qtyDialog"; onSaved: (qty) => page.cart.setQty(page.editedLine, qty) }
    DiscountDialog { id: lineDiscount; objectName: "lineDiscount"; onApplied: (amount, note) => page.cart.setLineDiscount(page.editedLine, amount) }
    DiscountDialog { id: cartDiscount; objectName: "cartDiscount"; onApplied: (amount, note) => page.cart.setCartDiscount(amount, note) }
    CashDialog { id: cashDialog; objectName: "cashDialog"; onPaid: (given, change) => controller.payCash(given, change) }
    MixedPaymentDialog { id: mixedDialog; objectName: "mixedDialog"; onPaid: (payments) => controller.payMixed(payments) }
    DebtConfirmDialog { id: debtDialog; objectName: "debtDialog"; onConfirmed: controller.confirmDebt() }
    CustomerPicker { id: customerPicker; objectName: "customerPicker" }
    ReceiptPreview { id: receiptPreview; objectName: "receiptPreview" }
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
