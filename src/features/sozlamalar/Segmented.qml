pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A choice of a few values side by side in one outline; each shows a label, an icon or both.
Rectangle {
    id: group

    // Each {value, label, icon}.
    property var options: []
    property var selected
    property bool interactive: true
    signal chosen(var value)

    implicitWidth: row.implicitWidth + 4
    implicitHeight: 40
    radius: height / 2
    color: "transparent"
    border.width: 1
    border.color: AppContext.theme.outline

    Row {
        id: row
        anchors.centerIn: parent

        Repeater {
            model: group.options
            delegate: AbstractButton {
                id: option
                required property var modelData
                readonly property bool current: option.modelData.value === group.selected
                objectName: "segment_" + option.modelData.value
                enabled: group.interactive
                focusPolicy: Qt.NoFocus
                implicitHeight: 36
                leftPadding: 14
                rightPadding: 14
                implicitWidth: Math.max(56, implicitContentWidth + leftPadding + rightPadding)
                onClicked: group.chosen(option.modelData.value)
                background: Rectangle {
                    radius: height / 2
                    color: option.current ? Qt.rgba(AppContext.theme.primary.r, AppContext.theme.primary.g,
                                                    AppContext.theme.primary.b, 0.18)
                                          : "transparent"
                }
                contentItem: Row {
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: (option.modelData.icon || "") !== ""
                        name: option.modelData.icon || ""
                        size: 18
                        color: option.current ? AppContext.theme.primary : AppContext.theme.onSurface
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: text !== ""
                        text: option.modelData.label || ""
                        font.bold: option.current
                        color: option.current ? AppContext.theme.primary : AppContext.theme.onSurface
                    }
                }
            }
        }
    }
}
