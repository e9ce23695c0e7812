pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Templates as T
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// The customer of the active cart, chosen from a bottom sheet that opens at 70 % of the
// window's height and can be dragged taller (or down to close). Attaches the choice itself.
Popup {
    id: sheet

    readonly property real _openHeight: sheet.parent ? sheet.parent.height * 0.7 : 480
    property real _height: _openHeight

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: sheet.parent ? Math.min(sheet.parent.width, 720) : 360
    height: sheet._height
    x: sheet.parent ? (sheet.parent.width - width) / 2 : 0
    y: sheet.parent ? sheet.parent.height - height : 0
    padding: 0

    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surfaceContainerHigh
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary
    Material.primary: AppContext.theme.primary

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 180; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: 150; easing.type: Easing.InCubic }
    }

    onAboutToShow: {
        sheet._height = sheet._openHeight
        search.text = ""
        controller.query = ""
        list.positionViewAtBeginning()
    }
    onOpened: search.forceActiveFocus()

    function _choose(localId) {
        controller.choose(localId)
        sheet.close()
    }

    CustomerPickerController {
        id: controller
        cart: AppContext.cart
        settings: AppContext.settings
    }

    NewCustomerDialog {
        id: newCustomerDialog
        objectName: "newCustomerDialog"
        onCreated: (localId) => sheet._choose(localId)
    }

    background: Rectangle {
        color: AppContext.theme.surfaceContainerHigh
        radius: 20
        // Square lower corners: the sheet stands on the window's edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 20
            color: parent.color
        }
    }

    // A plain child rather than contentItem, which may not hold ids.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The handle: drag up for a taller sheet, down to close.
        Item {
            id: handle
            Layout.fillWidth: true
            implicitHeight: 24

            Rectangle {
                anchors.centerIn: parent
                width: 36
                height: 4
                radius: 2
                color: AppContext.theme.outline
            }
            MouseArea {
                id: drag
                property real startY: 0
                property real startHeight: 0
                anchors.fill: parent
                cursorShape: Qt.SizeVerCursor
                onPressed: (mouse) => {
                    drag.startY = drag.mapToItem(null, mouse.x, mouse.y).y
                    drag.startHeight = sheet._height
                }
                onPositionChanged: (mouse) => {
                    const y = drag.mapToItem(null, mouse.x, mouse.y).y
                    const limit = sheet.parent ? sheet.parent.height : sheet._height
                    sheet._height = Math.max(limit * 0.3, Math.min(limit, drag.startHeight + drag.startY - y))
                }
                onReleased: {
                    if (sheet._height < sheet._openHeight * 0.75)
                        sheet.close()
                    else if (sheet._height < sheet._openHeight)
                        sheet._height = sheet._openHeight
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            spacing: 8

            TextField {
                id: search
                objectName: "customerSearch"
                Layout.fillWidth: true
                placeholderText: qsTrId("searchPh")
                leftPadding: 40
                selectByMouse: true
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextChanged: controller.query = search.text

                Icon {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 20
                    color: AppContext.theme.onSurfaceVariant
                }
            }
            DialogAction {
                objectName: "newCustomerButton"
                primary: true
                iconName: "person_add"
                text: qsTrId("newCustomer")
                onClicked: newCustomerDialog.open()
            }
        }

        // Detaches the customer; it stays at the top while the list scrolls.
        ItemDelegate {
            objectName: "noCustomerEntry"
            Layout.fillWidth: true
            onClicked: {
                controller.chooseNone()
                sheet.close()
            }
            contentItem: RowLayout {
                spacing: 12
                Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: AppContext.theme.surfaceContainerHighest
                    Icon {
                        anchors.centerIn: parent
                        name: "person_off"
                        size: 22
                        color: AppContext.theme.onSurfaceVariant
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTrId("noCustomer")
                    font.bold: true
                    elide: Text.ElideRight
                }
            }
        }

        ListView {
            id: list
            objectName: "customerList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: controller.customers
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            delegate: ItemDelegate {
                id: entry
                required property var modelData
                objectName: "customerEntry"
                width: ListView.view.width
                onClicked: sheet._choose(entry.modelData.localId)
                contentItem: RowLayout {
                    spacing: 12
                    LetterAvatar {
                        name: entry.modelData.name
                        size: 40
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: entry.modelData.name
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: text !== ""
                            text: entry.modelData.subtitle
                            font.pixelSize: 12
                            color: AppContext.theme.onSurfaceVariant
                            elide: Text.ElideRight
                        }
                    }
                    Pill {
                        visible: entry.modelData.pillText !== ""
                        text: entry.modelData.pillText
                        kind: entry.modelData.pillKind
                    }
                }
            }
        }
    }
}
