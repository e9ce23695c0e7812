import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core

// A label at the left in a muted colour and its value right-aligned, each on up to two lines.
RowLayout {
    id: kv

    property string label
    property string value
    // Transparent means the normal text colour.
    property color valueColor: "transparent"
    property bool bold: false

    spacing: 12

    Label {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.alignment: Qt.AlignTop
        text: kv.label
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: AppContext.theme.onSurfaceVariant
    }
    Label {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.alignment: Qt.AlignTop
        text: kv.value
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.bold: kv.bold
        color: kv.valueColor.a > 0 ? kv.valueColor : AppContext.theme.onSurface
    }
}
