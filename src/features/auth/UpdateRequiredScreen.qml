pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Auth
import Zarivo.Ui

// Shown instead of everything else while the running version is below the oldest supported one.
Item {
    id: screen

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 48)
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(460, screen.width - 32)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(24, (parent.height - implicitHeight) / 2)
            spacing: 16

            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "system_update"
                size: 72
                color: AppContext.theme.primary
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTrId("updateRequiredTitle")
                font.pixelSize: 24
                font.bold: true
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: AppContext.theme.onSurfaceVariant
                text: qsTrId("updateRequiredText")
                    .replace("{current}", AppContext.update.current)
                    .replace("{min}", AppContext.update.minSupported)
                    .replace("{latest}", AppContext.update.latest)
            }
            Pane {
                Layout.fillWidth: true
                visible: AppContext.update.notes !== ""
                padding: 16
                background: Rectangle {
                    radius: AppContext.theme.cardRadius
                    color: AppContext.theme.surfaceContainer
                    border.color: AppContext.theme.outline
                }
                Label {
                    width: parent.width
                    text: AppContext.update.notes
                    wrapMode: Text.Wrap
                }
            }
            Button {
                Layout.fillWidth: true
                highlighted: true
                icon.name: "download"
                text: qsTrId("installApp")
                onClicked: AppContext.update.install()
            }
            Button {
                Layout.fillWidth: true
                visible: AppContext.update.hasUrl && AppContext.update.hasStoreUrl
                flat: false
                text: qsTrId("openStore")
                onClicked: AppContext.update.install()
            }
            Button {
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: qsTrId("refresh")
                onClicked: AppContext.update.recheck()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                visible: AppContext.update.errorText !== ""
                text: AppContext.update.errorText
                color: AppContext.theme.status.err
                wrapMode: Text.Wrap
            }
        }
    }
}
