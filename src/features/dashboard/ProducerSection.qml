import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Dashboard
import Zarivo.Ui

// The components below are made by the kit's loaders, outside this file's context, so they
// cannot be bound; they read this file's ids by name.
// qmllint disable unqualified

// The producer's dashboard: open orders, active offers and partners with what they owe.
ModelSection {
    id: section
    objectName: "producerSection"

    property string companyName

    delegate: ColumnLayout {
        id: view
        readonly property var b2b: section.result
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                text: qsTrId("navDashboard")
                font.pixelSize: 22
                font.bold: true
                color: AppContext.theme.onSurface
            }
            Pill {
                kind: "accent"
                text: section.companyName
            }
            Item { Layout.fillWidth: true }
        }
        GridLayout {
            Layout.fillWidth: true
            columns: section.width >= 700 ? 3 : 2
            columnSpacing: 8
            rowSpacing: 8
            StatTile {
                objectName: "openOrders"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 96
                Layout.preferredWidth: 1
                label: qsTrId("openOrders")
                value: String(view.b2b.openCount)
                subtitle: qsTrId("orders") + ": " + view.b2b.orderCount
                valueColor: AppContext.theme.primary
            }
            StatTile {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 96
                Layout.preferredWidth: 1
                label: qsTrId("activeOffers")
                value: String(view.b2b.activeOffers)
                subtitle: qsTrId("offers") + ": " + view.b2b.offerCount
                valueColor: AppContext.theme.status.ok
            }
            StatTile {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 96
                Layout.preferredWidth: 1
                label: qsTrId("partners")
                value: String(view.b2b.partnerCount)
                valueColor: AppContext.theme.status.info
            }
        }
        SectionCard {
            Layout.fillWidth: true
            title: qsTrId("incomingOrders")
            icon: "inbox"
            actions: ViewAll {
                route: "/b2b/orders"
            }
            Label {
                visible: view.b2b.open.length === 0
                text: qsTrId("nothingFound")
                color: AppContext.theme.onSurfaceVariant
            }
            Repeater {
                model: view.b2b.open
                delegate: RowLayout {
                    id: order
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        text: order.modelData.number
                        font.bold: true
                        color: AppContext.theme.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        text: order.modelData.company
                        elide: Text.ElideRight
                        color: AppContext.theme.onSurfaceVariant
                    }
                    Label {
                        text: Fmt.n(order.modelData.total)
                        font.bold: true
                        color: AppContext.theme.onSurface
                    }
                    Pill {
                        kind: order.modelData.tone
                        text: order.modelData.status
                    }
                }
            }
        }
        SectionCard {
            Layout.fillWidth: true
            title: qsTrId("partners")
            icon: "handshake"
            actions: ViewAll {
                route: "/b2b/partners"
            }
            Label {
                visible: view.b2b.partners.length === 0
                text: qsTrId("nothingFound")
                color: AppContext.theme.onSurfaceVariant
            }
            Repeater {
                model: view.b2b.partners
                delegate: KvRow {
                    required property var modelData
                    Layout.fillWidth: true
                    label: modelData.name
                    value: Fmt.n(modelData.balance)
                    bold: true
                    valueColor: modelData.balance > 0 ? AppContext.theme.status.warn : "transparent"
                }
            }
        }
    }
}
