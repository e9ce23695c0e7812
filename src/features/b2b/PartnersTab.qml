pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.B2b
import Zarivo.Ui

// Partnerships with their terms and debt; a shop's manager pays a producer from here.
Item {
    id: tab

    required property var screen
    readonly property alias controller: controller

    PartnersController {
        id: controller
        objectName: "partnersController"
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
    Item {
        anchors.fill: parent
        visible: !controller.loading && controller.error === ""
        EmptyState {
            anchors.fill: parent
            visible: controller.rows.length === 0
            text: qsTrId("nothingFound")
            icon: "handshake"
        }
        ListView {
            objectName: "partnerList"
            anchors.fill: parent
            clip: true
            spacing: 6
            model: controller.rows
            onDragEnded: if (contentY < -80) controller.load()
            delegate: RowCard {
                id: partnerRow
                required property var modelData
                required property int index
                objectName: "partnerRow" + index
                avatar: modelData.name
                title: modelData.name
                subtitle: modelData.subtitle
                pillText: modelData.pillText
                pillTone: modelData.pillTone
                onClicked: if (partnerRow.modelData.payable) tab.screen.payProducer(partnerRow.modelData.record, () => controller.load())
            }
        }
    }
}
