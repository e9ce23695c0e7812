pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core

// A horizontally scrolling row of choice chips; choosing one reports its value.
Flickable {
    id: bar

    // A list of {value, label}.
    property var tabs: []
    property var selected
    signal chosen(var value)

    onWidthChanged: {
        for (let i = 0; i < chips.children.length; ++i) {
            const chip = chips.children[i];
            if (chip.current)
                bar.revealLater(chip);
        }
    }

    implicitHeight: chips.implicitHeight
    contentWidth: chips.implicitWidth
    contentHeight: chips.implicitHeight
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    // Keeps the chosen chip in view: on a phone the later tabs start off screen.
    function reveal(item) {
        if (contentWidth <= width)
            return;
        if (item.x < contentX)
            contentX = item.x;
        else if (item.x + item.width > contentX + width)
            contentX = Math.min(item.x + item.width - width, contentWidth - width);
    }

    // Chips are placed after the list changes, so the reveal waits for the next turn of the loop.
    property Item pendingChip
    function revealLater(item) {
        pendingChip = item;
        revealTimer.restart();
    }
    Timer {
        id: revealTimer
        interval: 0
        onTriggered: if (bar.pendingChip) bar.reveal(bar.pendingChip)
    }

    Row {
        id: chips
        spacing: 8

        Repeater {
            model: bar.tabs

            delegate: Rectangle {
                id: chip

                required property var modelData
                readonly property bool current: chip.modelData.value === bar.selected

                objectName: "tab-" + chip.modelData.value

                implicitWidth: chipLabel.implicitWidth + 28
                onCurrentChanged: if (chip.current) bar.revealLater(chip)
                onXChanged: if (chip.current) bar.revealLater(chip)
                Component.onCompleted: if (chip.current) bar.revealLater(chip)
                implicitHeight: 32
                radius: 8
                color: chip.current ? Qt.rgba(AppContext.theme.primary.r, AppContext.theme.primary.g,
                                              AppContext.theme.primary.b, 0.18)
                                    : "transparent"
                border.width: chip.current ? 0 : 1
                border.color: AppContext.theme.outlineVariant

                Label {
                    id: chipLabel
                    anchors.centerIn: parent
                    text: chip.modelData.label
                    color: chip.current ? AppContext.theme.primary : AppContext.theme.onSurface
                    font.bold: chip.current
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: bar.chosen(chip.modelData.value)
                }
            }
        }
    }
}
