import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// One row of a B2B list: a bold title, a muted subtitle and what stands at the right.
ItemDelegate {
    id: card

    property string title
    property string subtitle
    property string amount
    property color amountColor: AppContext.theme.onSurface
    property string pillText
    property string pillTone
    property string avatar
    property string leadPill
    property string leadTone

    width: ListView.view ? ListView.view.width : implicitWidth
    background: Rectangle {
        radius: AppContext.theme.cardRadius
        color: AppContext.theme.surfaceContainer
    }
    contentItem: RowLayout {
        spacing: 12
        LetterAvatar {
            visible: card.avatar !== ""
            name: card.avatar
        }
        Pill {
            visible: card.leadPill !== ""
            text: card.leadPill
            kind: card.leadTone
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: card.title
                font.bold: true
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: card.subtitle !== ""
                text: card.subtitle
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.maximumWidth: 150
            Label {
                Layout.alignment: Qt.AlignRight
                visible: card.amount !== ""
                text: card.amount
                font.bold: true
                color: card.amountColor
            }
            Pill {
                Layout.alignment: Qt.AlignRight
                Layout.maximumWidth: 150
                visible: card.pillText !== ""
                text: card.pillText
                kind: card.pillTone
            }
        }
    }
}
