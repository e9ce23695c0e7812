pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Auth
import Zarivo.Ui

// Sign-in: user name and password, the language and theme, and (long press on the brand) the
// server address for the next start.
Item {
    id: screen

    LoginController {
        id: controller
        auth: AppContext.auth
        settings: AppContext.settings
        api: AppContext.api
        onToast: (message, kind) => Toaster.show(message, kind)
    }

    // The root's loader holds no focus of its own: take it, so typing starts in the user name.
    Component.onCompleted: userField.forceActiveFocus()

    function submit() {
        if (!controller.busy)
            controller.submit(userField.text, passwordField.text)
    }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 48)
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(420, screen.width - 32)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(24, (parent.height - implicitHeight) / 2)
            spacing: 20

            ColumnLayout {
                id: brand
                Layout.alignment: Qt.AlignHCenter
                spacing: 6

                Image {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredHeight: 64
                    Layout.preferredWidth: 320
                    fillMode: Image.PreserveAspectFit
                    source: AppContext.theme.dark ? "qrc:/assets/brand/wordmark-dark-bg@2x.png" : "qrc:/assets/brand/wordmark@2x.png"
                    mipmap: true
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTrId("tagline")
                    color: AppContext.theme.onSurfaceVariant
                }
                TapHandler {
                    onLongPressed: serverDialog.openWith(AppContext.settings.apiBase)
                }
            }

            Pane {
                Layout.fillWidth: true
                padding: 20
                Material.elevation: 0
                background: Rectangle {
                    radius: AppContext.theme.cardRadius
                    color: AppContext.theme.surfaceContainer
                    border.color: AppContext.theme.outline
                }

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 14

                    TextField {
                        id: userField
                        objectName: "userField"
                        Layout.fillWidth: true
                        placeholderText: qsTrId("login")
                        leftPadding: 44
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhPreferLatin | Qt.ImhNoPredictiveText
                        focus: true
                        onAccepted: passwordField.forceActiveFocus()
                        Icon {
                            name: "person"
                            size: 20
                            color: AppContext.theme.onSurfaceVariant
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }

                    TextField {
                        id: passwordField
                        objectName: "passwordField"
                        Layout.fillWidth: true
                        placeholderText: qsTrId("password")
                        leftPadding: 44
                        rightPadding: 44
                        echoMode: controller.passwordVisible ? TextInput.Normal : TextInput.Password
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        onAccepted: screen.submit()
                        Icon {
                            name: "lock"
                            size: 20
                            color: AppContext.theme.onSurfaceVariant
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        ToolButton {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            ToolTip.visible: hovered
                            ToolTip.text: controller.passwordVisible ? qsTrId("hidePassword") : qsTrId("showPassword")
                            onClicked: controller.passwordVisible = !controller.passwordVisible
                            contentItem: Icon {
                                name: controller.passwordVisible ? "visibility_off" : "visibility"
                                size: 20
                                color: AppContext.theme.onSurfaceVariant
                            }
                        }
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        visible: controller.errorText !== ""
                        implicitHeight: errorLabel.implicitHeight + 20
                        radius: 10
                        color: Qt.rgba(AppContext.theme.status.err.r, AppContext.theme.status.err.g, AppContext.theme.status.err.b, 0.12)
                        Label {
                            id: errorLabel
                            anchors.fill: parent
                            anchors.margins: 10
                            text: controller.errorText
                            color: AppContext.theme.status.err
                            wrapMode: Text.Wrap
                        }
                    }

                    Button {
                        objectName: "signinButton"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 48
                        highlighted: true
                        enabled: !controller.busy
                        text: controller.busy ? "" : qsTrId("signin")
                        onClicked: screen.submit()
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            running: controller.busy
                            visible: controller.busy
                        }
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12

                Row {
                    spacing: 0
                    Repeater {
                        model: ["uz", "ru", "en"]
                        delegate: Button {
                            required property string modelData
                            text: modelData.toUpperCase()
                            flat: AppContext.settings.lang !== modelData
                            highlighted: AppContext.settings.lang === modelData
                            onClicked: controller.chooseLanguage(modelData)
                        }
                    }
                }

                ToolButton {
                    ToolTip.visible: hovered
                    ToolTip.text: qsTrId("theme")
                    onClicked: controller.toggleTheme()
                    contentItem: Icon {
                        name: AppContext.settings.themeMode === SettingsController.Dark ? "light_mode" : "dark_mode"
                        size: 22
                        color: AppContext.theme.onSurface
                    }
                }
            }
        }
    }

    Dialog {
        id: serverDialog

        function openWith(address) {
            serverField.text = address
            open()
        }

        anchors.centerIn: parent
        width: Math.min(420, screen.width - 32)
        modal: true
        title: "Server"
        // Popups sit in the window's overlay, outside the root that sets the theme.
        Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
        Material.background: AppContext.theme.surfaceContainerHigh
        Material.foreground: AppContext.theme.onSurface
        Material.accent: AppContext.theme.primary
        Material.primary: AppContext.theme.primary
        standardButtons: Dialog.NoButton

        TextField {
            id: serverField
            width: parent.width
            placeholderText: AppContext.settings.defaultServer
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
        }

        footer: DialogButtonBox {
            Button {
                text: qsTrId("cancel")
                flat: true
                onClicked: serverDialog.reject()
            }
            Button {
                text: qsTrId("save")
                highlighted: true
                onClicked: serverDialog.accept()
            }
        }
        onAccepted: controller.saveServer(serverField.text)
    }
}
