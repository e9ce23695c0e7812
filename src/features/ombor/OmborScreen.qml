import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ombor
import Zarivo.Ui

// The warehouse page: the tab bar and the chosen tab below it. The dialogs every tab opens live
// here, once; a tab hands each one a callback to run after success.
Item {
    id: page

    
    function editProduct(product, onSaved) {
        productEditor.onSavedCallback = onSaved
        productEditor.openFor(product)
    }
    function goodsIn(product, stock, onDone) {
        goodsInDialog.onDoneCallback = onDone
        goodsInDialog.openFor(product, stock)
    }
    function adjustDialog(product, supplierReturn, onDone) {
        adjuster.onDoneCallback = onDone
        adjuster.openFor(product, supplierReturn)
    }
    function lowStockLevel(stockRow, onDone) {
        levelDialog.onDoneCallback = onDone
        levelDialog.openFor(stockRow)
    }
    function editSupplier(supplier, onSaved) {
        supplierEditor.onSavedCallback = onSaved
        supplierEditor.openFor(supplier)
    }
    function supplierLedger(supplier, onChanged) {
        ledgerSheet.onChangedCallback = onChanged
        ledgerSheet.openFor(supplier)
    }
    function paySupplier(supplier, onPaid) {
        payDialog.onPaidCallback = onPaid
        payDialog.openFor(supplier)
    }

    OmborController {
        id: controller
        objectName: "omborController"
        auth: AppContext.auth
        settings: AppContext.settings
        // A link to a tab ("/ombor/suppliers") opens that tab.
        Component.onCompleted: if (AppContext.router.sub !== "") controller.tab = AppContext.router.sub
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        TabsBar {
            id: tabsBar
            objectName: "omborTabs"
            Layout.fillWidth: true
            tabs: controller.tabs
            selected: controller.tab
            onChosen: (value) => controller.tab = value
        }
        Loader {
            id: tabLoader
            objectName: "omborTab"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (controller.tab) {
                case "stocks": return stocksTab
                case "lowstock": return lowStockTab
                case "movements": return movementsTab
                case "suppliers": return suppliersTab
                default: return productsTab
                }
            }
        }
    }

    Component {
        id: productsTab
        ProductsTab { screen: page } // qmllint disable unqualified
    }
    Component {
        id: stocksTab
        StocksTab { screen: page; mode: "stocks" } // qmllint disable unqualified
    }
    Component {
        id: lowStockTab
        StocksTab { screen: page; mode: "lowstock" } // qmllint disable unqualified
    }
    Component {
        id: movementsTab
        MovementsTab {
            objectName: "omborMovements"
        }
    }
    Component {
        id: suppliersTab
        SuppliersTab { screen: page } // qmllint disable unqualified
    }

    ProductEditor { id: productEditor; objectName: "productEditorDialog"; screen: page }
    GoodsInDialog { id: goodsInDialog; objectName: "goodsInDialog" }
    AdjustDialog { id: adjuster; objectName: "adjustDialog" }
    LevelDialog { id: levelDialog; objectName: "levelDialog" }
    SupplierEditor { id: supplierEditor; objectName: "supplierEditorDialog" }
    SupplierLedgerSheet { id: ledgerSheet; objectName: "ledgerSheet"; screen: page }
    PaySupplierDialog { id: payDialog; objectName: "payDialog" }
}
