pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.B2b
import Zarivo.Ui

// The shop's restock tab: what runs short, a pick per product to order at once, and each product's
// offers to put in the cart.
Item {
    id: tab

    required property var screen
    readonly property alias controller: controller
    signal toMarketplace()

    RestockController {
        id: controller
        objectName: "restockController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
    }
    Component.onCompleted: controller.load()

    EmptyState {
        anchors.fill: parent
        visible: !controller.hasStore
        text: qsTrId("noStores")
        icon: "store"
    }
    LoadState {
        anchors.fill: parent
        visible: controller.hasStore
        loading: controller.loading
        error: controller.loading ? "" : controller.error
        onRetry: controller.load()
    }

    Flickable {
        id: flick
        objectName: "restockFlick"
        anchors.fill: parent
        visible: controller.hasStore && !controller.loading && controller.error === ""
        contentHeight: column.implicitHeight + 16
        clip: true
        onDragEnded: if (contentY < -80) controller.load()

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: controller.heading
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
                elide: Text.ElideRight
            }
            EmptyState {
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                visible: controller.suggestions.length === 0
                text: qsTrId("noSuggestions")
                icon: "check_circle"
            }
            SectionCard {
                objectName: "autoOrderCard"
                Layout.fillWidth: true
                visible: controller.picks.length > 0
                title: qsTrId("autoOrder")
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        Layout.fillWidth: true
                        text: qsTrId("autoOrderHint")
                        font.pixelSize: 12
                        color: AppContext.theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                    }
                    Repeater {
                        model: controller.picks
                        delegate: RowLayout {
                            id: pick
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            spacing: 6
                            CheckBox {
                                objectName: "pickCheck" + pick.index
                                checked: pick.modelData.selected
                                onToggled: controller.setPickSelected(pick.index, checked)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    Layout.fillWidth: true
                                    text: pick.modelData.name
                                    font.bold: true
                                    elide: Text.ElideRight
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: pick.modelData.line
                                    font.pixelSize: 12
                                    color: AppContext.theme.onSurfaceVariant
                                    wrapMode: Text.Wrap
                                }
                            }
                            TextField {
                                objectName: "pickQty" + pick.index
                                Layout.preferredWidth: 70
                                horizontalAlignment: Text.AlignRight
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                text: pick.modelData.qtyText
                                onEditingFinished: controller.setPickQty(pick.index, text)
                            }
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            objectName: "restockTotal"
                            Layout.fillWidth: true
                            text: controller.totalText
                            font.bold: true
                        }
                        Button {
                            objectName: "createOrdersButton"
                            highlighted: true
                            text: qsTrId("createOrders")
                            onClicked: controller.createOrders()
                        }
                    }
                }
            }
            Repeater {
                model: controller.suggestions
                delegate: Pane {
                    id: suggestion
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    padding: 12
                    background: Rectangle {
                        radius: AppContext.theme.cardRadius
                        color: AppContext.theme.surfaceContainer
                    }
                    ColumnLayout {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                Layout.fillWidth: true
                                text: suggestion.modelData.name
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Pill {
                                text: suggestion.modelData.pillText
                                kind: suggestion.modelData.pillTone
                            }
                        }
                        Label {
                            visible: suggestion.modelData.offers.length === 0
                            text: qsTrId("noOffers")
                            font.pixelSize: 12
                            color: AppContext.theme.onSurfaceVariant
                        }
                        Repeater {
                            model: suggestion.modelData.offers
                            delegate: RowLayout {
                                id: offer
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                Label {
                                    Layout.fillWidth: true
                                    text: offer.modelData.text
                                    font.pixelSize: 12
                                    wrapMode: Text.Wrap
                                }
                                OutlinedButton {
                                    objectName: "restockAdd" + suggestion.index + "_" + offer.index
                                    text: qsTrId("addToOrder")
                                    onClicked: controller.addToCart(suggestion.index, offer.index)
                                }
                            }
                        }
                    }
                }
            }
            OutlinedButton {
                objectName: "toCartButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTrId("orderCart")
                iconName: "shopping_cart"
                onClicked: tab.toMarketplace()
            }
        }
    }
}
