import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Zarivo.Core

// The frame every till dialog shares: modal over the whole window, centred, as wide as
// `preferredWidth` allows on the window, themed like the page below it.
Dialog {
    id: frame

    property real preferredWidth: 420
    // The least room left between the dialog and the window's sides, both together.
    property real edge: 24

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(frame.preferredWidth, parent ? parent.width - frame.edge : frame.preferredWidth)
    height: Math.min(frame.implicitHeight, parent ? parent.height - 24 : frame.implicitHeight)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 20
    topPadding: 8

    // The overlay is the window's, outside the root that sets the theme; set it here.
    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surfaceContainerHigh
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary
    Material.primary: AppContext.theme.primary

    // A neutral scrim; the dark style's own dims the page to light grey.
    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    header: Label {
        text: frame.title
        visible: frame.title !== ""
        // Titles carry the amount; on a phone they wrap rather than lose it.
        wrapMode: Text.Wrap
        font.pixelSize: 20
        font.bold: true
        color: AppContext.theme.onSurface
        leftPadding: 20
        rightPadding: 20
        topPadding: 20
        bottomPadding: 8
    }
}
