import QtQuick
import Zarivo.Ui

// A Material icon by its ligature name ("inbox", "refresh"), drawn from the icon font.
Text {
    id: icon

    property string name
    property real size: 24

    text: icon.name
    font.family: IconFont.family
    font.pixelSize: icon.size
    width: icon.size
    height: icon.size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    textFormat: Text.PlainText
}
