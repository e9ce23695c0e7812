import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core

// A small label above a text field.
ColumnLayout {
    id: labeled

    property string label
    property alias text: field.text
    property alias field: field
    property alias inputMethodHints: field.inputMethodHints

    signal edited(string text)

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
        selectByMouse: true
        onTextEdited: labeled.edited(field.text)
    }
}
