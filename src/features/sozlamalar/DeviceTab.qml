pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Sozlamalar
import Zarivo.Ui

// What waits to be sent, facts about this installation, synchronisation, the cache, updates
// and signing out.
TabPage {
    id: tab

    required property var screen
    readonly property alias controller: controller

    DeviceTabController {
        id: controller
        objectName: "deviceController"
        auth: AppContext.auth
        settings: AppContext.settings
        sync: AppContext.sync
        update: AppContext.update
        printer: AppContext.printer
        db: AppContext.db
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        StatTile {
            objectName: "outboxTile"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: qsTrId("outboxCount")
            value: String(controller.pending)
            valueColor: controller.pending === 0 ? AppContext.theme.status.ok : AppContext.theme.status.warn
        }
        StatTile {
            objectName: "errorsTile"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: qsTrId("errorsCount")
            value: String(controller.failed)
            valueColor: controller.failed === 0 ? AppContext.theme.status.ok : AppContext.theme.status.err
        }
    }

    SectionCard {
        Layout.fillWidth: true
        title: qsTrId("deviceInfo")
        icon: "info"
        actions: Pill {
            objectName: "onlinePill"
            text: qsTrId(controller.online ? "online" : "offline")
            kind: controller.online ? "good" : "bad"
        }
        Repeater {
            model: controller.rows
            delegate: KvRow {
                required property var modelData
                Layout.fillWidth: true
                label: modelData.label
                value: modelData.value
            }
        }
        ErrorLine {
            objectName: "syncError"
            text: controller.syncError
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Button {
                objectName: "fullSyncButton"
                highlighted: true
                enabled: !controller.busy
                text: qsTrId("fullSync")
                onClicked: controller.fullSync()
            }
            OutlinedButton {
                objectName: "clearErrorsButton"
                enabled: !controller.busy && controller.failed > 0
                opacity: enabled ? 1 : 0.45
                text: controller.clearLabel
                iconName: "delete_sweep"
                onClicked: controller.clearErrors()
            }
            OutlinedButton {
                objectName: "resetCacheButton"
                enabled: !controller.busy
                text: qsTrId("resetCache")
                iconName: "cached"
                tint: AppContext.theme.status.err
                onClicked: tab.screen.confirmThen(controller.resetCacheQuestion(), qsTrId("resetCache"),
                                                  () => controller.resetCache())
            }
        }
    }

    SectionCard {
        Layout.fillWidth: true
        title: qsTrId("updateTitle")
        icon: "system_update"
        actions: Pill {
            objectName: "updatePill"
            text: controller.updatePill
            kind: controller.updateAvailable ? "warn" : "good"
        }
        Label {
            Layout.fillWidth: true
            visible: controller.notes !== ""
            text: controller.notes
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppContext.theme.onSurfaceVariant
        }
        ErrorLine {
            objectName: "updateError"
            text: controller.updateError
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            OutlinedButton {
                objectName: "checkUpdateButton"
                enabled: !controller.busy
                text: qsTrId("checkUpdate")
                iconName: "refresh"
                onClicked: controller.checkUpdate()
            }
            Button {
                objectName: "updateNowButton"
                visible: controller.updateAvailable
                highlighted: true
                text: qsTrId("updateNow")
                onClicked: controller.installUpdate()
            }
        }
    }

    ItemDelegate {
        objectName: "logoutCard"
        Layout.fillWidth: true
        onClicked: tab.screen.confirmThen(controller.logoutQuestion(), qsTrId("logout"), () => controller.logout())
        background: Rectangle {
            radius: AppContext.theme.cardRadius
            color: AppContext.theme.surfaceContainer
        }
        contentItem: RowLayout {
            spacing: 12
            Icon {
                name: "logout"
                size: 22
                color: AppContext.theme.status.err
            }
            Label {
                Layout.fillWidth: true
                text: qsTrId("logout")
                font.bold: true
                color: AppContext.theme.onSurface
            }
        }
    }
}
