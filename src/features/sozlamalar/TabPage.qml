import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material

// A scrolling column of sections, centred and no wider than reads well.
Flickable {
    id: page

    default property alias content: column.data
    property real maxWidth: 760

    contentWidth: width
    contentHeight: column.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        x: Math.max(0, (page.width - width) / 2)
        y: 4
        width: Math.min(page.width, page.maxWidth)
        spacing: 12
    }
}
