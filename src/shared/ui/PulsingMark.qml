import QtQuick

// The brand mark breathing forwards and backwards every 1200 ms: at value v it is drawn at
// scale 0.92 + 0.08·v and opacity 0.75 + 0.25·v.
Item {
    id: pulse

    property real size: 40
    property bool dark: true
    property real v

    implicitWidth: size
    implicitHeight: size

    SequentialAnimation on v {
        loops: Animation.Infinite
        running: pulse.visible
        NumberAnimation { from: 0; to: 1; duration: 1200; easing.type: Easing.InOutCubic }
        NumberAnimation { from: 1; to: 0; duration: 1200; easing.type: Easing.InOutCubic }
    }

    Image {
        anchors.fill: parent
        source: pulse.dark ? "qrc:/assets/brand/mark-dark-bg.png" : "qrc:/assets/brand/mark.png"
        sourceSize.width: pulse.size * 2
        sourceSize.height: pulse.size * 2
        smooth: true
        scale: 0.92 + 0.08 * pulse.v
        opacity: 0.75 + 0.25 * pulse.v
    }
}
