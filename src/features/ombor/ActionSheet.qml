pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Zarivo.Core
import Zarivo.Ui

// A bottom sheet of actions for one record: a heading and a list of entries. Choosing an entry
// closes the sheet and reports the entry's key.
Drawer {
    id: sheet

    property string heading
    property string line
    property string image
    property bool showThumb: false
    // Each {key, label, icon, subtitle}.
    property var entries: []

    signal chosen(string key)

    parent: T.Overlay.overlay
    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: Math.min(column.implicitHeight + 24, parent ? parent.height * 0.85 : 600)
    modal: true
    interactive: true
    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surfaceContainerHigh
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(parent.width, 640)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 12
                ProductThumb {
                    visible: sheet.showThumb
                    image: sheet.image
                    size: 48
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: sheet.heading
                        font.bold: true
                        font.pixelSize: 16
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: sheet.line !== ""
                        text: sheet.line
                        color: AppContext.theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                    }
                }
            }
            Repeater {
                model: sheet.entries
                delegate: ItemDelegate {
                    id: entry
                    required property var modelData
                    objectName: "sheet_" + entry.modelData.key
                    Layout.fillWidth: true
                    contentItem: RowLayout {
                        spacing: 16
                        Icon {
                            name: entry.modelData.icon
                            size: 22
                            color: AppContext.theme.primary
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                text: entry.modelData.label
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: (entry.modelData.subtitle || "") !== ""
                                text: entry.modelData.subtitle || ""
                                font.pixelSize: 12
                                color: AppContext.theme.onSurfaceVariant
                            }
                        }
                    }
                    onClicked: {
                        sheet.close()
                        sheet.chosen(entry.modelData.key)
                    }
                }
            }
        }
    }
}
