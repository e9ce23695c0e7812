import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Zarivo.Core
import Zarivo.Ui

// Asks for the text of a note and hands it to the controller to print; cancel does nothing.
Dialog {
    id: dialog

    required property DocumentPrinter controller
    // Lines the field grows to before it scrolls.
    readonly property int _visibleLines: 5

    function ask() {
        noteField.clear()
        dialog.open()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 48 : 440)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: qsTrId("printNote")

    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surfaceContainerHigh
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    onOpened: noteField.forceActiveFocus()

    ScrollView {
        objectName: "noteBox"
        width: parent ? parent.width : implicitWidth
        implicitHeight: Math.min(noteField.implicitHeight,
                                 noteField.topPadding + noteField.bottomPadding
                                 + dialog._visibleLines * fontMetrics.lineSpacing)
        clip: true

        TextArea {
            id: noteField
            objectName: "noteField"
            placeholderText: qsTrId("noteText")
            wrapMode: TextEdit.Wrap
            // TextArea has no length limit of its own.
            onTextChanged: if (length > dialog.controller.noteMaxLength) remove(dialog.controller.noteMaxLength, length)
        }
    }

    FontMetrics {
        id: fontMetrics
        font: noteField.font
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            text: qsTrId("cancel")
            flat: true
            onClicked: dialog.close()
        }
        Button {
            objectName: "printButton"
            text: qsTrId("print")
            highlighted: true
            onClicked: {
                const text = noteField.text
                dialog.close()
                dialog.controller.printNote(text)
            }
        }
    }
}
