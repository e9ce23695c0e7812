import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A circle with the first letter of a name, or "?" when the name is blank.
Rectangle {
    id: avatar

    property string name
    property real size: 40

    implicitWidth: size
    implicitHeight: size
    radius: size / 2
    color: Qt.rgba(AppContext.theme.primary.r, AppContext.theme.primary.g, AppContext.theme.primary.b, 0.2)

    Label {
        anchors.centerIn: parent
        text: UiRules.avatarLetter(avatar.name)
        color: AppContext.theme.primary
        font.pixelSize: avatar.size * 0.42
        font.bold: true
    }
}
