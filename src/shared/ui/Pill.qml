import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A rounded label in the colour of its kind, on the same colour at 14 % opacity.
Rectangle {
    id: pill

    property string text
    // "easy"/"good", "medium"/"warn", "hard"/"bad", "blue"/"info", "accent"; anything else is muted.
    property string kind
    property bool dot: false
    readonly property color tint: {
        switch (UiRules.pillTone(pill.kind)) {
        case "ok": return AppContext.theme.status.ok
        case "warn": return AppContext.theme.status.warn
        case "err": return AppContext.theme.status.err
        case "info": return AppContext.theme.status.info
        case "accent": return AppContext.theme.primary
        default: return AppContext.theme.onSurfaceVariant
        }
    }

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        Rectangle {
            visible: pill.dot
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: pill.tint
        }
        Label {
            text: pill.text
            color: pill.tint
            font.pixelSize: 12
            font.bold: true
        }
    }
}
