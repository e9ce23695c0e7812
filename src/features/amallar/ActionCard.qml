import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Ui

// One action of the operations page: an icon, a title, a one-line explanation and a chevron.
ItemDelegate {
    id: card

    property string iconName
    property string title
    property string subtitle

    padding: 16
    background: Rectangle {
        radius: AppContext.theme.cardRadius
        color: card.down ? AppContext.theme.surfaceContainerHighest
             : card.hovered ? AppContext.theme.surfaceContainerHigh : AppContext.theme.surfaceContainer
        border.width: 1
        border.color: Qt.rgba(AppContext.theme.outlineVariant.r, AppContext.theme.outlineVariant.g,
                              AppContext.theme.outlineVariant.b, 0.5)
    }

    contentItem: RowLayout {
        spacing: 14

        Rectangle {
            implicitWidth: 44
            implicitHeight: 44
            radius: 12
            color: Qt.rgba(AppContext.theme.primary.r, AppContext.theme.primary.g, AppContext.theme.primary.b, 0.14)
            Icon {
                anchors.centerIn: parent
                name: card.iconName
                size: 24
                color: AppContext.theme.primary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: card.title
                font.bold: true
                font.pixelSize: 16
                wrapMode: Text.Wrap
                color: AppContext.theme.onSurface
            }
            Label {
                Layout.fillWidth: true
                text: card.subtitle
                font.pixelSize: 13
                wrapMode: Text.Wrap
                color: AppContext.theme.onSurfaceVariant
            }
        }
        Icon {
            name: "chevron_right"
            size: 22
            color: AppContext.theme.onSurfaceVariant
        }
    }
}
