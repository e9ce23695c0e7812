pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Home
import Zarivo.Ui

// Who takes over the till: the employees that have a PIN, in the server's order.
Dialog {
    id: dialog

    property var users: []
    signal picked(var user)

    function openWith(list) {
        users = list
        open()
    }

    modal: true
    title: qsTrId("switchCashier")
    // Popups sit in the window's overlay, outside the root that sets the theme.
    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surfaceContainerHigh
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary
    Material.primary: AppContext.theme.primary

    width: 380

    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            text: qsTrId("cancel")
            flat: true
            onClicked: dialog.reject()
        }
    }

    ListView {
        implicitHeight: Math.min(contentHeight, 360)
        width: parent.width
        clip: true
        model: dialog.users
        delegate: ItemDelegate {
            id: row
            required property var modelData
            width: ListView.view.width
            onClicked: {
                dialog.close()
                dialog.picked(modelData)
            }
            contentItem: RowLayout {
                spacing: 12
                LetterAvatar {
                    name: row.modelData.letterName
                    size: 32
                }
                Label {
                    Layout.fillWidth: true
                    text: row.modelData.name
                    elide: Text.ElideRight
                }
                Pill {
                    text: qsTrId("role" + row.modelData.role)
                    kind: row.modelData.current ? "accent" : ""
                }
            }
        }
    }
}
