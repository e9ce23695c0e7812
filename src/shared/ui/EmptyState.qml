import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core

// A centred note that there is nothing to show: icon, text and an optional muted second line.
Item {
    id: empty

    property string text
    property string subtitle
    property string icon: "inbox"

    implicitWidth: Math.max(40, mainText.implicitWidth, secondText.implicitWidth) + 64
    implicitHeight: column.implicitHeight + 64

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.max(0, empty.width - 64)
        spacing: 8

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: empty.icon
            size: 40
            color: AppContext.theme.onSurfaceVariant
        }
        Label {
            id: mainText
            width: parent.width
            text: empty.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppContext.theme.onSurface
            font.pixelSize: 15
        }
        Label {
            id: secondText
            width: parent.width
            visible: empty.subtitle !== ""
            text: empty.subtitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppContext.theme.onSurfaceVariant
            font.pixelSize: 13
        }
    }
}
