import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A quick link: an icon, a title and a subtitle; `clicked` when tapped.
ItemDelegate {
    id: tile

    property string iconName
    property string title
    property string subtitle

    padding: 12
    background: Rectangle {
        radius: AppContext.theme.cardRadius
        color: tile.down ? AppContext.theme.surfaceContainerHigh : AppContext.theme.surfaceContainer
        border.width: 1
        border.color: Qt.rgba(AppContext.theme.outlineVariant.r, AppContext.theme.outlineVariant.g,
                              AppContext.theme.outlineVariant.b, 0.5)
    }
    contentItem: RowLayout {
        spacing: 10
        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 12
            color: Qt.rgba(AppContext.theme.primary.r, AppContext.theme.primary.g, AppContext.theme.primary.b, 0.14)
            Icon {
                anchors.centerIn: parent
                name: tile.iconName
                size: 22
                color: AppContext.theme.primary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.title
                font.bold: true
                // Two lines before eliding: "Быстрая продажа" does not fit beside the icon on a phone.
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: AppContext.theme.onSurface
            }
            Label {
                Layout.fillWidth: true
                text: tile.subtitle
                font.pixelSize: 12
                elide: Text.ElideRight
                color: AppContext.theme.onSurfaceVariant
            }
        }
    }
}
