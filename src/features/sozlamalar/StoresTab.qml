pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Sozlamalar
import Zarivo.Ui

// The company's stores: the current one marked, tapping another makes it current; managers add
// and edit them.
Item {
    id: tab

    required property var screen
    readonly property alias controller: controller

    StoresTabController {
        id: controller
        objectName: "storesController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
        sync: AppContext.sync
    }
    Component.onCompleted: controller.load()

    LoadState {
        anchors.fill: parent
        loading: controller.loading
        error: controller.error
        onRetry: controller.load()
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !controller.loading && controller.error === ""
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "newStoreButton"
                visible: controller.manager
                highlighted: true
                text: qsTrId("newStore")
                onClicked: tab.screen.editStore({}, () => controller.load())
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyState {
                anchors.fill: parent
                visible: controller.rows.length === 0
                text: qsTrId("noStores")
                icon: "store"
            }
            ListView {
                objectName: "storeList"
                anchors.fill: parent
                clip: true
                spacing: 6
                model: controller.rows
                onDragEnded: if (contentY < -80) controller.load()
                delegate: ItemDelegate {
                    id: card
                    required property var modelData
                    objectName: "store_" + card.modelData.id
                    width: ListView.view.width
                    onClicked: controller.choose(card.modelData.id)
                    background: Rectangle {
                        radius: AppContext.theme.cardRadius
                        color: AppContext.theme.surfaceContainer
                        border.width: card.modelData.current ? 1 : 0
                        border.color: AppContext.theme.primary
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        Icon {
                            name: card.modelData.current ? "store" : "storefront"
                            size: 24
                            color: card.modelData.current ? AppContext.theme.primary : AppContext.theme.onSurfaceVariant
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                text: card.modelData.name
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                text: card.modelData.subtitle
                                font.pixelSize: 12
                                color: AppContext.theme.onSurfaceVariant
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                        ToolButton {
                            objectName: "storeLink"
                            visible: card.modelData.link !== ""
                            ToolTip.visible: hovered
                            ToolTip.text: qsTrId("displayLink")
                            contentItem: Icon { name: "link"; size: 20; color: AppContext.theme.primary }
                            onClicked: controller.copyText(card.modelData.link)
                        }
                        ToolButton {
                            objectName: "storeEdit"
                            visible: controller.manager
                            ToolTip.visible: hovered
                            ToolTip.text: qsTrId("edit")
                            contentItem: Icon { name: "edit"; size: 20; color: AppContext.theme.onSurfaceVariant }
                            onClicked: tab.screen.editStore(card.modelData.record, () => controller.load())
                        }
                    }
                }
            }
        }
    }
}
