pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Sozlamalar
import Zarivo.Ui

// A new employee: account, names, role and the stores they work in.
DialogFrame {
    id: dialog

    property var onSavedCallback: null
    readonly property alias controller: controller

    function openFor() {
        controller.open()
        passwordField.echoMode = TextInput.Password
        dialog.open()
        usernameField.focusField()
    }

    title: qsTrId("newEmployee")
    preferredWidth: 400

    NewEmployeeController {
        id: controller
        objectName: "newEmployeeController"
        api: AppContext.api
        auth: AppContext.auth
        settings: AppContext.settings
        onSaved: {
            dialog.close()
            if (dialog.onSavedCallback)
                dialog.onSavedCallback.call(dialog)
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: form.implicitHeight
        implicitHeight: form.implicitHeight
        clip: true
        ColumnLayout {
            id: form
            width: parent.width
            spacing: 10
            SettingField {
                id: usernameField
                objectName: "employeeUsername"
                label: qsTrId("username")
                inputMethodHints: Qt.ImhNoAutoUppercase
                text: controller.username
                onEdited: (t) => controller.username = t
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                SettingField {
                    id: passwordField
                    objectName: "employeePassword"
                    label: qsTrId("password")
                    echoMode: TextInput.Password
                    text: controller.password
                    onEdited: (t) => controller.password = t
                }
                ToolButton {
                    objectName: "employeeShowPassword"
                    Layout.alignment: Qt.AlignBottom
                    ToolTip.visible: hovered
                    ToolTip.text: qsTrId(passwordField.echoMode === TextInput.Password ? "showPassword" : "hidePassword")
                    contentItem: Icon {
                        name: passwordField.echoMode === TextInput.Password ? "visibility" : "visibility_off"
                        size: 20
                        color: AppContext.theme.onSurfaceVariant
                    }
                    onClicked: passwordField.echoMode = passwordField.echoMode === TextInput.Password
                               ? TextInput.Normal : TextInput.Password
                }
            }
            Label {
                Layout.fillWidth: true
                text: qsTrId("passwordHint")
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                SettingField {
                    objectName: "employeeFirstName"
                    Layout.preferredWidth: 1
                    label: qsTrId("firstName")
                    text: controller.firstName
                    onEdited: (t) => controller.firstName = t
                }
                SettingField {
                    objectName: "employeeLastName"
                    Layout.preferredWidth: 1
                    label: qsTrId("lastName")
                    text: controller.lastName
                    onEdited: (t) => controller.lastName = t
                }
            }
            SettingField {
                objectName: "employeePhone"
                label: qsTrId("phone")
                inputMethodHints: Qt.ImhDialableCharactersOnly
                text: controller.phone
                onEdited: (t) => controller.phone = t
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Label {
                    Layout.fillWidth: true
                    text: qsTrId("role")
                    color: AppContext.theme.onSurfaceVariant
                }
                ComboBox {
                    objectName: "employeeRole"
                    Layout.preferredWidth: 200
                    model: controller.roles
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: Math.max(0, indexOfValue(controller.role))
                    onActivated: (index) => controller.role = controller.roles[index].value
                }
            }
            Label {
                text: qsTrId("storeAccess")
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: controller.storeChips
                    delegate: Button {
                        id: chip
                        required property var modelData
                        objectName: "storeChip_" + chip.modelData.id
                        checkable: true
                        checked: chip.modelData.selected
                        flat: !chip.modelData.selected
                        highlighted: chip.modelData.selected
                        text: chip.modelData.name
                        onClicked: controller.toggleStore(chip.modelData.id)
                    }
                }
            }
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4
        DialogAction {
            objectName: "employeeSave"
            primary: true
            text: qsTrId("save")
            // Stays open on a warning or failure, so nothing typed is lost.
            onClicked: controller.save()
        }
        DialogAction {
            text: qsTrId("cancel")
            onClicked: dialog.close()
        }
    }
}
