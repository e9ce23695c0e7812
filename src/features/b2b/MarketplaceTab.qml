pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.B2b
import Zarivo.Kassa
import Zarivo.Ui

// The shop's marketplace: offers with a search and a producer filter, and the cart panel.
Item {
    id: tab

    required property var screen
    property bool cartShown: false
    readonly property alias controller: controller

    MarketplaceController {
        id: controller
        objectName: "marketplaceController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
        onOrderCreated: (order) => {
            tab.cartShown = false
            tab.screen.showOrder(order, null)
        }
    }
    Component.onCompleted: controller.load()

    LoadState {
        anchors.fill: parent
        loading: controller.loading
        error: controller.loading ? "" : controller.error
        onRetry: controller.load()
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !controller.loading && controller.error === ""
        spacing: 8

        Flow {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                objectName: "offerSearch"
                width: Math.min(320, tab.width - 80)
                placeholderText: qsTrId("searchPh")
                text: controller.search
                onTextEdited: controller.search = text
            }
            ComboBox {
                objectName: "producerFilter"
                width: Math.min(260, tab.width - 80)
                model: controller.producerChoices
                currentIndex: controller.producerFilterIndex
                onActivated: (i) => controller.chooseProducerAt(i)
            }
            ToolButton {
                objectName: "cartButton"
                ToolTip.visible: hovered
                ToolTip.text: qsTrId("orderCart")
                onClicked: tab.cartShown = !tab.cartShown
                contentItem: Item {
                    implicitWidth: 28
                    implicitHeight: 28
                    Icon {
                        anchors.centerIn: parent
                        name: "shopping_cart"
                        size: 24
                        color: tab.cartShown ? AppContext.theme.primary : AppContext.theme.onSurface
                    }
                    Rectangle {
                        objectName: "cartBadge"
                        visible: controller.cartCount > 0
                        anchors.right: parent.right
                        anchors.top: parent.top
                        width: Math.max(16, String(controller.cartCount).length * 7 + 8)
                        height: 16
                        radius: 8
                        color: AppContext.theme.status.err
                        Label {
                            anchors.centerIn: parent
                            text: controller.cartCount
                            color: "white"
                            font.pixelSize: 10
                            font.bold: true
                        }
                    }
                }
            }
        }

        Pane {
            objectName: "cartPanel"
            Layout.fillWidth: true
            visible: tab.cartShown
            padding: 12
            background: Rectangle {
                radius: AppContext.theme.cardRadius
                color: AppContext.theme.surfaceContainerHigh
            }
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 6
                Label {
                    visible: controller.cartCount === 0
                    text: qsTrId("orderEmpty")
                    font.pixelSize: 12
                    color: AppContext.theme.onSurfaceVariant
                }
                Label {
                    visible: controller.cartCount > 0
                    text: controller.cartHeading
                    font.bold: true
                }
                Repeater {
                    model: controller.cartLines
                    delegate: RowLayout {
                        id: cartLine
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label { Layout.fillWidth: true; text: cartLine.modelData.name; elide: Text.ElideRight }
                            Label {
                                text: cartLine.modelData.line
                                font.pixelSize: 12
                                color: AppContext.theme.onSurfaceVariant
                            }
                        }
                        ToolButton {
                            objectName: "removeCartLine" + cartLine.index
                            onClicked: controller.removeLine(cartLine.index)
                            contentItem: Icon { name: "close"; size: 20; color: AppContext.theme.onSurfaceVariant }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: controller.cartCount > 0
                    Label { Layout.fillWidth: true; text: qsTrId("total") }
                    Label { objectName: "cartTotal"; text: controller.cartTotalText; font.bold: true }
                }
                Flow {
                    Layout.fillWidth: true
                    visible: controller.cartCount > 0
                    spacing: 8
                    OutlinedButton {
                        objectName: "clearCart"
                        text: qsTrId("clear")
                        onClicked: controller.clearCart()
                    }
                    Button {
                        objectName: "createOrderButton"
                        highlighted: true
                        text: qsTrId("createOrder")
                        onClicked: orderDialog.openFor()
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyState {
                anchors.fill: parent
                visible: controller.rows.length === 0
                text: qsTrId("noOffers")
                icon: "storefront"
            }
            ListView {
                objectName: "offerList"
                anchors.fill: parent
                clip: true
                spacing: 6
                model: controller.rows
                onDragEnded: if (contentY < -80) controller.load()
                delegate: RowCard {
                    id: offerRow
                    required property var modelData
                    required property int index
                    objectName: "offerRow" + index
                    title: modelData.title
                    subtitle: modelData.subtitle
                    amount: modelData.priceText
                    pillText: qsTrId("wholesalePrice")
                    onClicked: qtyDialog.openFor(offerRow.modelData.record)
                }
            }
        }
    }

    DialogFrame {
        id: qtyDialog
        objectName: "qtyDialog"
        property var offer: ({})
        function openFor(offer) {
            qtyDialog.offer = offer
            qtyField.text = controller.startQty(offer)
            qtyDialog.open()
            qtyField.field.forceActiveFocus()
            qtyField.field.selectAll()
        }
        title: qtyDialog.offer.product_name || ""
        preferredWidth: 360
        NumField {
            id: qtyField
            objectName: "qtyField"
            anchors.left: parent.left
            anchors.right: parent.right
            label: qsTrId("thQty")
        }
        Connections {
            target: qtyField.field
            function onAccepted() { addButton.clicked() }
        }
        footer: Flow {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            padding: 16
            topPadding: 4
            DialogAction {
                id: addButton
                objectName: "addToOrderButton"
                primary: true
                text: qsTrId("addToOrder")
                onClicked: {
                    qtyDialog.close()
                    controller.add(qtyDialog.offer, qtyField.text)
                }
            }
            DialogAction {
                text: qsTrId("cancel")
                onClicked: qtyDialog.close()
            }
        }
    }

    DialogFrame {
        id: orderDialog
        objectName: "createOrderDialog"
        function openFor() {
            storeBox.model = controller.storeNames()
            storeBox.currentIndex = controller.currentStoreIndex()
            noteField.text = ""
            orderDialog.title = controller.orderTitle()
            orderDialog.open()
        }
        preferredWidth: 420
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 10
            Label { text: qsTrId("deliverTo"); font.pixelSize: 12; color: AppContext.theme.onSurfaceVariant }
            ComboBox {
                id: storeBox
                objectName: "deliverToBox"
                Layout.fillWidth: true
            }
            TextField {
                id: noteField
                objectName: "orderNote"
                Layout.fillWidth: true
                placeholderText: qsTrId("note")
            }
        }
        footer: Flow {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            padding: 16
            topPadding: 4
            DialogAction {
                objectName: "confirmCreateOrder"
                primary: true
                text: qsTrId("createOrder")
                onClicked: {
                    orderDialog.close()
                    controller.createOrderAt(storeBox.currentIndex, noteField.text)
                }
            }
            DialogAction {
                text: qsTrId("cancel")
                onClicked: orderDialog.close()
            }
        }
    }
}
