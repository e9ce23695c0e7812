import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Zarivo.Core

// Asks the user to confirm: `finished(true)` only for the filled ok button; cancel, Escape and
// a press outside give `finished(false)`.
Dialog {
    id: dialog

    property string message
    // Empty means the `ok` text.
    property string okLabel
    property bool _confirmed: false

    signal finished(bool confirmed)

    function ask(text, label) {
        dialog.message = text
        dialog.okLabel = label === undefined ? "" : label
        dialog.open()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 48 : 420)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24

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

    onAboutToShow: dialog._confirmed = false
    onClosed: dialog.finished(dialog._confirmed)

    contentItem: Label {
        text: dialog.message
        wrapMode: Text.Wrap
        color: AppContext.theme.onSurface
    }

    footer: RowLayout {
        spacing: 8

        Item { Layout.fillWidth: true }
        Button {
            objectName: "cancelButton"
            flat: true
            text: qsTrId("cancel")
            onClicked: dialog.close()
        }
        Button {
            id: okButton
            objectName: "okButton"
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            text: dialog.okLabel !== "" ? dialog.okLabel : qsTrId("ok")
            highlighted: true
            Material.accent: AppContext.theme.status.err
            // The surface colour reads well on the error colour of either theme.
            contentItem: Label {
                text: okButton.text
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: AppContext.theme.surface
            }
            onClicked: {
                dialog._confirmed = true
                dialog.close()
            }
        }
    }
}
