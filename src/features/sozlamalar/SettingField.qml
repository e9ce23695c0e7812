import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core

// A small label above a text field; Enter submits the field.
ColumnLayout {
    id: labeled

    property string label
    property alias text: field.text
    property alias placeholder: field.placeholderText
    property alias inputMethodHints: field.inputMethodHints
    property alias echoMode: field.echoMode
    property alias maximumLength: field.maximumLength
    property bool editable: true

    signal edited(string text)
    signal submitted(string text)

    function focusField() { field.forceActiveFocus() }

    Layout.fillWidth: true
    spacing: 4

    Label {
        text: labeled.label
        font.pixelSize: 12
        color: AppContext.theme.onSurfaceVariant
    }
    TextField {
        id: field
        objectName: labeled.objectName + "Input"
        Layout.fillWidth: true
        enabled: labeled.editable
        selectByMouse: true
        onTextEdited: labeled.edited(field.text)
        onAccepted: labeled.submitted(field.text)
    }
}
