import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A dialog button: filled for the main action (`primary`), flat otherwise, with an optional
// leading icon.
Button {
    id: action

    property string iconName
    property bool primary: false

    highlighted: action.primary
    flat: !action.primary
    readonly property color _tone: !action.enabled ? AppContext.theme.onSurfaceVariant
                                 : action.primary ? AppContext.theme.onPrimary
                                 : AppContext.theme.primary

    leftPadding: 16
    rightPadding: 16

    contentItem: Row {
        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: action.iconName !== ""
            name: action.iconName
            size: 18
            color: action._tone
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: action.text
            font.bold: true
            color: action._tone
        }
    }
}
