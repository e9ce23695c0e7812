pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.B2b
import Zarivo.Ui

// The producer's offers; owners and managers add and edit them.
Item {
    id: tab

    required property var screen
    readonly property alias controller: controller

    OffersController {
        id: controller
        objectName: "offersController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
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

        Button {
            objectName: "newOfferButton"
            visible: controller.manager
            highlighted: true
            text: qsTrId("newOffer")
            onClicked: tab.screen.editOffer(null, () => controller.load())
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyState {
                anchors.fill: parent
                visible: controller.rows.length === 0
                text: qsTrId("noOffers")
                icon: "sell"
            }
            ListView {
                objectName: "myOfferList"
                anchors.fill: parent
                clip: true
                spacing: 6
                model: controller.rows
                onDragEnded: if (contentY < -80) controller.load()
                delegate: RowCard {
                    id: offerRow
                    required property var modelData
                    required property int index
                    objectName: "myOfferRow" + index
                    title: modelData.title
                    subtitle: modelData.subtitle
                    amount: modelData.priceText
                    pillText: modelData.active ? qsTrId("active") : qsTrId("inactive")
                    pillTone: modelData.active ? "easy" : "hard"
                    onClicked: if (controller.manager) tab.screen.editOffer(offerRow.modelData.record, () => controller.load())
                }
            }
        }
    }
}
