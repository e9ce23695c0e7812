import QtQuick
import Zarivo.Core
import Zarivo.Ui

// A product's picture in a rounded square; an inventory icon when there is no readable one.
Rectangle {
    id: thumb

    // A "data:" URL; anything else shows the icon.
    property string image
    property real size: 48

    implicitWidth: size
    implicitHeight: size
    radius: 12
    color: picture.valid ? "transparent" : AppContext.theme.surfaceContainerHighest

    DataImage {
        id: picture
        anchors.fill: parent
        radius: thumb.radius
        source: thumb.image
        visible: picture.valid
    }
    Icon {
        anchors.centerIn: parent
        visible: !picture.valid
        name: "inventory_2"
        size: thumb.size / 2
        color: AppContext.theme.onSurfaceVariant
    }
}
