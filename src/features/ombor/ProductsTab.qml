pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ombor
import Zarivo.Scanner
import Zarivo.Ui

// The products tab: search, filters, the label selection and the list of products.
Item {
    id: tab

    required property var screen
    readonly property alias controller: controller

    ProductsTabController {
        id: controller
        objectName: "productsController"
        api: AppContext.api
        auth: AppContext.auth
        sync: AppContext.sync
        settings: AppContext.settings
    }
    Component.onCompleted: controller.load()

    function _openActions(id) {
        const product = controller.product(id)
        const stock = controller.stock(id)
        const write = controller.canWrite
        const shop = !controller.producer
        const entries = []
        if (write && shop) {
            entries.push({ key: "goodsIn", label: qsTrId("goodsIn"), icon: "move_to_inbox" })
            entries.push({ key: "adjustment", label: qsTrId("adjustment"), icon: "tune" })
            entries.push({ key: "supplierReturn", label: qsTrId("supplierReturn"), icon: "undo" })
        }
        if (write)
            entries.push({ key: "edit", label: qsTrId("edit"), icon: "edit" })
        const fav = controller.isFavorite(id)
        entries.push({ key: "favorite", label: qsTrId(fav ? "removeFavorite" : "addFavorite"),
                       icon: fav ? "star" : "star_border" })
        if (write) {
            const inactive = product.is_active === false
            entries.push({ key: "activate", label: qsTrId(inactive ? "activate" : "deactivate"),
                           icon: inactive ? "check_circle" : "block" })
        }
        sheet.productId = id
        sheet.heading = product.name || ""
        sheet.image = product.image_data || ""
        sheet.line = controller.sheetLine(id)
        sheet.entries = entries
        sheet.open()
    }

    ActionSheet {
        id: sheet
        objectName: "productSheet"
        property int productId: 0
        showThumb: true
        onChosen: (key) => {
            const product = controller.product(sheet.productId)
            const reload = () => controller.load()
            switch (key) {
            case "goodsIn": tab.screen.goodsIn(product, controller.stock(sheet.productId), reload); break
            case "adjustment": tab.screen.adjustDialog(product, false, reload); break
            case "supplierReturn": tab.screen.adjustDialog(product, true, reload); break
            case "edit": tab.screen.editProduct(product, reload); break
            case "favorite": controller.toggleFavorite(sheet.productId); break
            case "activate": controller.setActive(sheet.productId, product.is_active === false); break
            }
        }
    }
    ScannerScreen {
        id: scanner
        onCodeReturned: (code) => searchField.text = code
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: searchField
                objectName: "productSearch"
                Layout.fillWidth: true
                placeholderText: qsTrId("searchPh")
                leftPadding: 40
                selectByMouse: true
                onTextChanged: controller.search = searchField.text
                Icon {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 20
                    color: AppContext.theme.onSurfaceVariant
                }
            }
            RoundButton {
                objectName: "cameraButton"
                flat: true
                ToolTip.visible: hovered
                ToolTip.text: qsTrId("cameraScan")
                contentItem: Icon { name: "photo_camera"; size: 22; color: AppContext.theme.primary }
                onClicked: scanner.open()
            }
            RoundButton {
                objectName: "newProductButton"
                visible: controller.canWrite
                highlighted: true
                ToolTip.visible: hovered
                ToolTip.text: qsTrId("newProduct")
                contentItem: Icon { name: "add"; size: 22; color: AppContext.theme.onPrimary }
                onClicked: tab.screen.editProduct({}, () => controller.load())
            }
        }

        Flickable {
            Layout.fillWidth: true
            implicitHeight: filters.implicitHeight
            contentWidth: filters.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            RowLayout {
                id: filters
                spacing: 8
                ComboBox {
                    id: categoryBox
                    objectName: "categoryBox"
                    implicitWidth: 200
                    model: controller.categories
                    textRole: "label"
                    valueRole: "value"
                    onActivated: controller.category = categoryBox.currentValue
                }
                Button {
                    objectName: "favoritesChip"
                    checkable: true
                    checked: controller.favoritesOnly
                    flat: !checked
                    text: qsTrId("favorites")
                    onToggled: controller.favoritesOnly = checked
                }
                Button {
                    objectName: "inactiveChip"
                    checkable: true
                    checked: controller.showInactive
                    flat: !checked
                    text: qsTrId("showInactive")
                    onToggled: controller.showInactive = checked
                }
                ComboBox {
                    id: sizeBox
                    objectName: "labelSizeBox"
                    implicitWidth: 130
                    model: controller.labelSizes
                    textRole: "label"
                    valueRole: "value"
                    onActivated: controller.labelSize = sizeBox.currentValue
                }
                Button {
                    objectName: "labelsButton"
                    flat: true
                    enabled: !controller.downloading
                    text: qsTrId("labelsPdf") + (controller.selectionCount > 0 ? " (" + controller.selectionCount + ")" : "")
                    onClicked: controller.labels()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "countLine"
                Layout.fillWidth: true
                text: controller.visibleCount + " / " + controller.totalCount
                color: AppContext.theme.onSurfaceVariant
            }
            Button {
                objectName: "clearSelection"
                visible: controller.selectionCount > 0
                flat: true
                text: qsTrId("cancel")
                onClicked: controller.clearSelection()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BrandLoader {
                anchors.centerIn: parent
                size: 40
                visible: controller.loading
            }
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 480)
                visible: !controller.loading && controller.error !== ""
                spacing: 12
                Label {
                    objectName: "productsError"
                    Layout.fillWidth: true
                    text: controller.error
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                OutlinedButton {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTrId("refresh")
                    iconName: "refresh"
                    onClicked: controller.load()
                }
            }
            EmptyState {
                anchors.fill: parent
                visible: !controller.loading && controller.error === "" && controller.visibleCount === 0
                text: qsTrId("nothingFound")
            }
            ListView {
                id: list
                objectName: "productList"
                anchors.fill: parent
                visible: !controller.loading && controller.error === ""
                clip: true
                // Delegates are made at once: a search replaces the rows on every keystroke, and rows
                // still being made in the background for the old ones are dropped noisily.
                cacheBuffer: 0
                model: controller.rows
                // Pull down past the top to load again.
                onDragEnded: if (list.contentY < -80) controller.load()
                delegate: ItemDelegate {
                    id: row
                    required property int productId
                    required property string name
                    required property string subtitle
                    required property string price
                    required property string stockText
                    required property string tone
                    required property bool favorite
                    required property bool inactive
                    required property bool selected
                    required property string image
                    width: ListView.view.width
                    onClicked: tab._openActions(row.productId)
                    onPressAndHold: controller.toggleFavorite(row.productId)
                    contentItem: RowLayout {
                        spacing: 12
                        Item {
                            implicitWidth: 40
                            implicitHeight: 40
                            ProductThumb {
                                anchors.fill: parent
                                visible: !row.selected
                                image: row.image
                                size: 40
                            }
                            Rectangle {
                                anchors.fill: parent
                                visible: row.selected
                                radius: 20
                                color: AppContext.theme.primary
                                Icon {
                                    anchors.centerIn: parent
                                    name: "check"
                                    size: 22
                                    color: AppContext.theme.onPrimary
                                }
                            }
                            MouseArea {
                                objectName: "thumb_" + row.productId
                                anchors.fill: parent
                                onClicked: controller.toggleSelected(row.productId)
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 4
                                Label {
                                    Layout.fillWidth: true
                                    text: row.name
                                    font.bold: true
                                    font.strikeout: row.inactive
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                Icon {
                                    visible: row.favorite
                                    name: "star"
                                    size: 16
                                    color: AppContext.theme.status.warn
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: row.subtitle !== ""
                                text: row.subtitle
                                font.pixelSize: 12
                                color: AppContext.theme.onSurfaceVariant
                                elide: Text.ElideRight
                            }
                        }
                        ColumnLayout {
                            spacing: 4
                            Label {
                                Layout.alignment: Qt.AlignRight
                                text: row.price
                                font.bold: true
                            }
                            Pill {
                                Layout.alignment: Qt.AlignRight
                                visible: row.stockText !== ""
                                text: row.stockText
                                kind: row.tone
                            }
                        }
                    }
                }
            }
        }
    }
}
