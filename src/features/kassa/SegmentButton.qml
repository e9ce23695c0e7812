import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// One half of a two-way switch: a check and the label in the accent colour while selected.
AbstractButton {
    id: segment

    property bool selected: false

    focusPolicy: Qt.NoFocus

    background: Rectangle {
        radius: height / 2
        color: segment.selected ? Qt.rgba(AppContext.theme.primary.r, AppContext.theme.primary.g,
                                          AppContext.theme.primary.b, 0.18)
                                : "transparent"
    }
    contentItem: Item {
        implicitWidth: children[0].implicitWidth + 24
        implicitHeight: 38

        Row {
            anchors.centerIn: parent
            spacing: 6

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: segment.selected
                name: "check"
                size: 18
                color: AppContext.theme.primary
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: segment.text
                font.bold: segment.selected
                color: segment.selected ? AppContext.theme.primary : AppContext.theme.onSurface
            }
        }
    }
}
