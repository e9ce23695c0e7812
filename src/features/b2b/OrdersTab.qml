pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.B2b
import Zarivo.Ui

// Orders of either side with a status filter; a row opens the order.
Item {
    id: tab

    required property var screen

    OrdersController {
        id: controller
        objectName: "ordersController"
        auth: AppContext.auth
        settings: AppContext.settings
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        TabsBar {
            objectName: "statusChips"
            Layout.fillWidth: true
            tabs: controller.chips
            selected: controller.status
            onChosen: (value) => controller.status = value
        }
        PagedList {
            id: orders
            objectName: "ordersList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            path: "/b2b/orders/"
            query: controller.query
            emptyText: qsTrId("nothingFound")
            emptyIcon: "receipt_long"
            delegate: ItemDelegate {
                id: orderRow
                required property var item
                required property int index
                readonly property var row: controller.row(orderRow.item)
                objectName: "orderRow" + index
                width: ListView.view ? ListView.view.width : 0
                onClicked: tab.screen.showOrder(orderRow.item, () => orders.reload())
                contentItem: ColumnLayout {
                    spacing: 2
                    RowLayout {
                        Layout.fillWidth: true
                        Label { text: orderRow.row.number; font.bold: true }
                        Label {
                            Layout.fillWidth: true
                            text: orderRow.row.when
                            font.pixelSize: 12
                            color: AppContext.theme.onSurfaceVariant
                            elide: Text.ElideRight
                        }
                        Label { text: orderRow.row.totalText; font.bold: true }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: orderRow.row.subtitle
                            font.pixelSize: 12
                            color: AppContext.theme.onSurfaceVariant
                            elide: Text.ElideRight
                        }
                        Pill { text: orderRow.row.statusText; kind: orderRow.row.tone }
                    }
                }
            }
        }
    }
}
