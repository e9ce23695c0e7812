import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core

// One on/off setting: its title, an optional explanation under it, the switch at the right.
RowLayout {
    id: row

    property string title
    property string hint
    property bool checked
    property bool enabledSwitch: true

    signal toggled(bool on)

    Layout.fillWidth: true
    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: row.title
            wrapMode: Text.Wrap
            color: AppContext.theme.onSurface
        }
        Label {
            Layout.fillWidth: true
            visible: row.hint !== ""
            text: row.hint
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppContext.theme.onSurfaceVariant
        }
    }
    Switch {
        objectName: row.objectName + "Switch"
        checked: row.checked
        enabled: row.enabledSwitch
        onToggled: row.toggled(checked)
    }
}
