pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.B2b
import Zarivo.Ui

// Orders received and payments between the two sides, newest first; an entry with an order opens it.
Item {
    id: tab

    required property var screen

    LedgerController {
        id: controller
        objectName: "ledgerController"
        auth: AppContext.auth
        settings: AppContext.settings
    }

    PagedList {
        id: ledger
        objectName: "ledgerList"
        anchors.fill: parent
        path: "/b2b/ledger/"
        emptyText: qsTrId("nothingFound")
        emptyIcon: "account_balance"
        delegate: RowCard {
            id: entry
            required property var item
            required property int index
            readonly property var row: controller.row(entry.item)
            objectName: "ledgerRow" + index
            leadPill: row.typeText
            leadTone: row.tone
            title: row.name
            subtitle: row.subtitle
            amount: row.amountText
            amountColor: row.payment ? AppContext.theme.status.ok : AppContext.theme.onSurface
            hoverEnabled: row.orderId > 0
            onClicked: if (entry.row.orderId > 0) tab.screen.openOrderById(entry.row.orderId, () => ledger.reload())
        }
    }
}
