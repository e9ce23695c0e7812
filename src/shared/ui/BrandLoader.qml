import QtQuick
import Zarivo.Core

// The pulsing brand mark, centred with a margin of 32, shown while something loads.
Item {
    id: loader

    property real size: 40
    property bool dark: AppContext.theme.dark

    implicitWidth: size + 64
    implicitHeight: size + 64

    PulsingMark {
        anchors.centerIn: parent
        size: loader.size
        dark: loader.dark
    }
}
