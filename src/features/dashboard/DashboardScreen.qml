pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Dashboard
import Zarivo.Ui

// The owner's first look: for a shop the selected store's day, week, activity, stock, debts
// and best sellers with quick links; for a producer its orders, offers and partners.
Item {
    id: screen
    objectName: "dashboardScreen"

    readonly property alias controller: dash
    readonly property bool wide: screen.width >= 900

    DashboardController {
        id: dash
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
    }

    EmptyState {
        anchors.fill: parent
        visible: !dash.producer && !dash.hasStore
        text: qsTrId("noStores")
        icon: "store"
    }

    RefreshPage {
        id: page
        objectName: "dashboardPage"
        anchors.fill: parent
        visible: dash.producer || dash.hasStore
        onRefresh: dash.reload()

        // Shop form.
        // On a phone the greeting takes its own line, above the store and the date.
        GridLayout {
            visible: !dash.producer
            width: page.columnWidth
            columns: page.columnWidth < 600 ? 2 : 3
            columnSpacing: 8
            rowSpacing: 4
            Label {
                objectName: "greeting"
                Layout.fillWidth: true
                Layout.columnSpan: page.columnWidth < 600 ? 2 : 1
                text: dash.greeting
                font.pixelSize: 22
                font.bold: true
                elide: Text.ElideRight
                color: AppContext.theme.onSurface
            }
            Pill {
                kind: "accent"
                text: dash.storeName
            }
            Label {
                Layout.fillWidth: page.columnWidth < 600
                horizontalAlignment: Text.AlignRight
                text: dash.today
                color: AppContext.theme.onSurfaceVariant
            }
        }
        GridLayout {
            visible: !dash.producer
            width: page.columnWidth
            columns: screen.wide ? 4 : 2
            columnSpacing: 8
            rowSpacing: 8
            Repeater {
                model: [{ icon: "point_of_sale", title: qsTrId("quickSale"), sub: qsTrId("navKassa"), route: "/kassa" },
                        { icon: "add_box", title: qsTrId("addProduct"), sub: qsTrId("goodsIn"), route: "/ombor" },
                        { icon: "assessment", title: qsTrId("dailyReport"), sub: qsTrId("today"), route: "/hisobot" },
                        { icon: "people", title: qsTrId("debtors"), sub: qsTrId("navMijozlar"), route: "/mijozlar" }]
                delegate: QuickTile {
                    required property var modelData
                    objectName: "quick" + modelData.route.slice(1)
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: Math.max(width / 2.6, implicitHeight)
                    iconName: modelData.icon
                    title: modelData.title
                    subtitle: modelData.sub
                    onClicked: AppContext.router.go(modelData.route)
                }
            }
        }
        GridLayout {
            visible: !dash.producer
            width: page.columnWidth
            columns: screen.wide ? 2 : 1
            columnSpacing: 12
            rowSpacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                spacing: 12
                WeekSection {
                    Layout.fillWidth: true
                    model: dash.week
                }
                ActivitySection {
                    visible: !screen.wide
                    Layout.fillWidth: true
                    model: dash.activity
                }
                StockSection {
                    Layout.fillWidth: true
                    model: dash.stock
                }
                DebtsSection {
                    visible: !screen.wide
                    Layout.fillWidth: true
                    model: dash.debts
                }
                TopSection {
                    Layout.fillWidth: true
                    model: dash.top
                }
            }
            ColumnLayout {
                visible: screen.wide
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                spacing: 12
                ActivitySection {
                    Layout.fillWidth: true
                    model: dash.activity
                }
                DebtsSection {
                    Layout.fillWidth: true
                    model: dash.debts
                }
            }
        }

        // Producer form.
        ProducerSection {
            visible: dash.producer
            width: page.columnWidth
            model: dash.b2b
            companyName: dash.companyName
        }
    }
}
