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
            objectName: "okButton"
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            text: dialog.okLabel !== "" ? dialog.okLabel : qsTrId("ok")
            highlighted: true
            Material.accent: AppContext.theme.status.err
            Material.foreground: AppContext.theme.onPrimary
            onClicked: {
                dialog._confirmed = true
                dialog.close()
            }
        }
    }
}
