import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A page whose content scrolls as one column; dragging it down past its top by 64 and letting
// go asks for `refresh`. Children go into the column, which is as wide as the page less its
// margins.
Flickable {
    id: page

    default property alias content: column.data
    property real margin: width < 600 ? 12 : 20
    readonly property real columnWidth: column.width
    readonly property bool pulled: page.verticalOvershoot < -64

    signal refresh()

    contentWidth: width
    contentHeight: column.implicitHeight + 2 * page.margin
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragOverBounds
    clip: true
    onDragEnded: if (page.pulled) page.refresh()

    ScrollBar.vertical: ScrollBar {}

    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        y: -page.verticalOvershoot / 2 - 12
        visible: page.verticalOvershoot < -16
        name: "refresh"
        rotation: Math.min(-page.verticalOvershoot, 64) / 64 * 270
        color: page.pulled ? AppContext.theme.primary : AppContext.theme.onSurfaceVariant
    }

    Column {
        id: column
        x: page.margin
        y: page.margin
        width: page.width - 2 * page.margin
        spacing: 12
    }
}
