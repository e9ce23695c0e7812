import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core

// A labelled field for decimal numbers: the number keyboard with a point and no sign. It
// neither filters nor parses; callers read the text with Fmt.toDouble.
ColumnLayout {
    id: num

    property string label
    property string hint
    property alias text: field.text
    property alias field: field
    // A trailing element inside the field, such as a unit or a button.
    property Component suffix
    property bool autofocus: false

    signal edited(string text)

    spacing: 4

    Label {
        visible: num.label !== ""
        text: num.label
        font.pixelSize: 12
        color: AppContext.theme.onSurfaceVariant
    }
    Item {
        Layout.fillWidth: true
        implicitWidth: field.implicitWidth
        implicitHeight: field.implicitHeight

        TextField {
            id: field
            anchors.fill: parent
            placeholderText: num.hint
            inputMethodHints: Qt.ImhFormattedNumbersOnly | Qt.ImhNoPredictiveText
            selectByMouse: true
            focus: num.autofocus
            onTextChanged: num.edited(field.text)
        }
        // Beside the text, not a child of the field, so that its size never feeds the field's.
        Loader {
            id: suffixLoader
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: num.suffix
            onLoaded: field.rightPadding = Qt.binding(() => suffixLoader.implicitWidth + 20)
        }
    }

    Component.onCompleted: if (num.autofocus) field.forceActiveFocus()
}
