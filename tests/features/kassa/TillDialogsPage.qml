import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui
import Zarivo.Kassa

// Every till dialog as the till holds them, each keeping what it last gave back, with the
// snack bar placed as the root places it.
Rectangle {
    id: page

    property var results: []

    function record(name, value) {
        page.results = page.results.concat([{ dialog: name, value: value }])
    }

    width: 1280
    height: 800
    color: AppContext.theme.surface

    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.accent: AppContext.theme.primary

    Label {
        anchors.centerIn: parent
        text: qsTrId("navKassa")
        font.pixelSize: 48
        color: AppContext.theme.onSurfaceVariant
    }

    CashDialog {
        objectName: "cashDialog"
        onPaid: (given, change) => page.record("cash", { given: given, change: change })
        onRejected: page.record("cash", null)
    }
    MixedPaymentDialog {
        objectName: "mixedDialog"
        onPaid: (payments) => page.record("mixed", payments)
    }
    DiscountDialog {
        objectName: "discountDialog"
        onApplied: (amount, note) => page.record("discount", { amount: amount, note: note })
    }
    CustomerPicker {
        objectName: "customerPicker"
    }
    PriceDialog {
        objectName: "priceDialog"
        onSaved: (price) => page.record("price", price)
    }
    QtyDialog {
        objectName: "qtyDialog"
        onSaved: (qty) => page.record("qty", qty)
    }
    ReceiptPreview {
        objectName: "receiptPreview"
    }

    ToastHost {
        anchors.fill: parent
    }
}
