import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core

// A card with a heading row (icon, one-line title, actions at the right) above its
// content. Children go into the content column.
Rectangle {
    id: card

    property string title
    property string icon
    property real padding: 16
    property alias actions: actionFlow.data
    default property alias content: contentColumn.data

    implicitWidth: layout.implicitWidth + 2 * padding
    implicitHeight: layout.implicitHeight + 2 * padding
    color: AppContext.theme.surfaceContainer
    radius: AppContext.theme.cardRadius
    border.width: 1
    border.color: Qt.rgba(AppContext.theme.outlineVariant.r, AppContext.theme.outlineVariant.g,
                          AppContext.theme.outlineVariant.b, 0.5)

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: card.padding
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            visible: card.title !== "" || card.icon !== "" || actionFlow.children.length > 0
            spacing: 8

            Icon {
                visible: card.icon !== ""
                name: card.icon
                size: 18
                color: AppContext.theme.primary
            }
            Label {
                Layout.fillWidth: true
                text: card.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                font.bold: true
                color: AppContext.theme.onSurface
            }
            Row {
                id: actionFlow
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                spacing: 4
            }
        }

        ColumnLayout {
            id: contentColumn
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8
        }
    }
}
