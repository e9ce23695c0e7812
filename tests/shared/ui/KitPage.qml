import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// Every element of the kit on one page, over a scripted server.
Rectangle {
    id: page

    width: 1280
    height: 860
    color: AppContext.theme.surface

    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.primary: AppContext.theme.primary
    Material.accent: AppContext.theme.primary
    Material.background: AppContext.theme.surface
    Material.foreground: AppContext.theme.onSurface

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        ColumnLayout {
            Layout.preferredWidth: 380
            Layout.maximumWidth: 380
            Layout.fillHeight: true
            spacing: 12

            PageHead {
                objectName: "pageHead"
                Layout.fillWidth: true
                title: qsTrId("navOmbor")
                OutlinedButton { text: qsTrId("refresh"); iconName: "refresh" }
            }
            TabsBar {
                objectName: "tabsBar"
                Layout.fillWidth: true
                tabs: [{ value: "all", label: qsTrId("all") }, { value: "active", label: qsTrId("active") },
                       { value: "inactive", label: qsTrId("inactive") }]
                selected: "active"
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                StatTile {
                    objectName: "statTile"
                    Layout.fillWidth: true
                    label: qsTrId("revenue")
                    value: Fmt.money(12450000)
                    subtitle: qsTrId("today")
                }
                StatTile {
                    Layout.fillWidth: true
                    label: qsTrId("debt")
                    value: Fmt.money(-350000)
                    valueColor: AppContext.theme.status.err
                }
            }
            SectionCard {
                objectName: "sectionCard"
                Layout.fillWidth: true
                title: qsTrId("customer")
                icon: "person"
                actions: [ToolButton { text: qsTrId("edit") }]

                RowLayout {
                    spacing: 12
                    LetterAvatar { objectName: "avatar"; name: "  aziz Karimov"; size: 40 }
                    LetterAvatar { objectName: "blankAvatar"; name: "  "; size: 40 }
                    ProductThumb {
                        objectName: "thumb"
                        size: 40
                        image: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAFElEQVR4nGN4US2lVXENQjIQxwEAaK4XqQzrg7YAAAAASUVORK5CYII="
                    }
                    ProductThumb { objectName: "brokenThumb"; size: 40; image: "data:image/png;base64,@@" }
                }
                KvRow { Layout.fillWidth: true; label: qsTrId("phone"); value: "+998 90 123 45 67" }
                KvRow {
                    Layout.fillWidth: true
                    label: qsTrId("debt")
                    value: Fmt.money(350000)
                    valueColor: AppContext.theme.status.err
                    bold: true
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Pill { objectName: "pill"; text: qsTrId("active"); kind: "good"; dot: true }
                    Pill { text: qsTrId("statusSUBMITTED"); kind: "medium" }
                    Pill { text: qsTrId("statusCANCELLED"); kind: "bad" }
                    Pill { text: qsTrId("statusSHIPPED"); kind: "info" }
                    Pill { text: "B2B"; kind: "accent" }
                    Pill { text: qsTrId("inactive"); kind: "" }
                }
            }
            NumField {
                objectName: "numField"
                Layout.fillWidth: true
                label: qsTrId("amount")
                hint: "0"
                suffix: Component { Label { text: "so'm" } }
            }
            BrandLoader { Layout.alignment: Qt.AlignHCenter }
            Item { Layout.fillHeight: true }
        }

        ColumnLayout {
            Layout.preferredWidth: 420
            Layout.maximumWidth: 420
            Layout.fillHeight: true
            spacing: 12

            SectionCard {
                Layout.fillWidth: true
                title: qsTrId("dailyReport")
                icon: "table_chart"

                SimpleTable {
                    objectName: "table"
                    Layout.fillWidth: true
                    columns: [qsTrId("thProduct"), qsTrId("thQty"), qsTrId("thTotal")]
                    rows: [["Non", "2", Fmt.money(8000)], ["Sut 1 l", "1,5"], [qsTrId("total"), "3,5", Fmt.money(26000)]]
                    lastIsTotal: true
                }
                SimpleTable {
                    objectName: "emptyTable"
                    Layout.fillWidth: true
                    columns: [qsTrId("thProduct")]
                    rows: []
                }
            }
            SectionCard {
                Layout.fillWidth: true
                Layout.preferredHeight: 150
                title: qsTrId("todaySales")
                icon: "insights"

                AsyncDataView {
                    objectName: "asyncView"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    path: "/reports/daily/"
                    delegate: Component {
                        KvRow {
                            property var result
                            objectName: "asyncResult"
                            label: qsTrId("total")
                            value: result ? Fmt.money(result.total) : ""
                            bold: true
                        }
                    }
                }
            }
            AsyncDataView {
                objectName: "asyncFailing"
                Layout.fillWidth: true
                Layout.preferredHeight: 170
                path: "/broken/"
            }
            EmptyState {
                objectName: "emptyState"
                Layout.fillWidth: true
                text: qsTrId("noProducts")
                subtitle: qsTrId("nothingFound")
                icon: "inventory_2"
            }
            Item { Layout.fillHeight: true }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12

            PagedList {
                id: products
                objectName: "pagedList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                path: "/products/"
                query: ({ store: null, q: "" })
                header: Component {
                    Label {
                        text: qsTrId("products")
                        font.bold: true
                        bottomPadding: 8
                    }
                }
                delegate: ItemDelegate {
                    required property var item
                    width: ListView.view.width
                    text: item.name
                    onClicked: products.reload()
                }
            }
            PagedList {
                objectName: "pagedEmpty"
                Layout.fillWidth: true
                Layout.preferredHeight: 160
                path: "/empty/"
                emptyText: qsTrId("noCustomer")
            }
            PagedList {
                objectName: "pagedFailing"
                Layout.fillWidth: true
                Layout.preferredHeight: 140
                path: "/broken/"
            }
        }
    }

    ConfirmDialog {
        id: confirm
        objectName: "confirmDialog"
        message: qsTrId("clearCart")
    }

    ToastHost {
        anchors.fill: parent
    }
}
