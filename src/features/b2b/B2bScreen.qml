import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.B2b
import Zarivo.Ui

// The B2B page: the tabs of the user's kind of company and the chosen tab. The order sheet and the
// dialogs every tab opens live here once; a tab hands each a callback to run after success.
Item {
    id: page

    // The route parameter: a tab id or an order id.
    property string sub: ""

    function showOrder(order, onChanged) {
        orderSheet.onChangedCallback = onChanged
        orderSheet.openFor(order)
    }
    function openOrderById(id, onChanged) {
        page._openedCallback = onChanged
        frame.openOrderById(id)
    }
    function editOffer(offer, onSaved) {
        offerEditor.onSavedCallback = onSaved
        offerEditor.openFor(offer)
    }
    function payProducer(partner, onPaid) {
        payDialog.onPaidCallback = onPaid
        payDialog.openFor(partner)
    }
    property var _openedCallback: null

    B2bController {
        id: frame
        objectName: "b2bController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
        onOrderOpened: (order) => page.showOrder(order, page._openedCallback)
    }
    onSubChanged: page._route()
    Component.onCompleted: page._route()
    function _route() {
        const id = frame.handleSub(page.sub)
        // Over the first tab, once the page is drawn.
        if (id > 0)
            Qt.callLater(() => frame.openOrderById(id))
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        TabsBar {
            objectName: "b2bTabs"
            Layout.fillWidth: true
            tabs: frame.tabs
            selected: frame.tab
            onChosen: (value) => frame.tab = value
        }
        Loader {
            objectName: "b2bTab"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (frame.tab) {
                case "marketplace": return marketplaceTab
                case "restock": return restockTab
                case "offers": return offersTab
                case "partners": return partnersTab
                case "ledger": return ledgerTab
                default: return ordersTab
                }
            }
        }
    }

    Component {
        id: marketplaceTab
        MarketplaceTab { screen: page } // qmllint disable unqualified
    }
    Component {
        id: restockTab
        RestockTab {
            screen: page // qmllint disable unqualified
            onToMarketplace: frame.tab = "marketplace" // qmllint disable unqualified
        }
    }
    Component {
        id: offersTab
        OffersTab { screen: page } // qmllint disable unqualified
    }
    Component {
        id: ordersTab
        OrdersTab { screen: page } // qmllint disable unqualified
    }
    Component {
        id: partnersTab
        PartnersTab { screen: page } // qmllint disable unqualified
    }
    Component {
        id: ledgerTab
        LedgerTab { screen: page } // qmllint disable unqualified
    }

    OrderSheet { id: orderSheet; objectName: "orderSheet" }
    OfferEditor { id: offerEditor; objectName: "offerEditor" }
    PayProducerDialog { id: payDialog; objectName: "payProducerDialog" }
}
