pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtMultimedia
import Zarivo.Core
import Zarivo.Ui
import Zarivo.Scanner

// Reads one barcode with the camera, or takes it typed by hand, and gives it to the caller:
//   ScannerScreen { id: scanner; onCodeReturned: code => ... }   scanner.open()
// Leaving with back, Escape or close gives nothing.
Popup {
    id: screen

    signal codeReturned(string code)

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    // The overlay is the window's, outside the root that sets the theme; set it here.
    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surface
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary
    Material.primary: AppContext.theme.primary

    background: Rectangle {
        color: AppContext.theme.surface
    }

    onAboutToShow: {
        manualField.text = ""
        controller.begin()
    }
    onOpened: manualField.field.forceActiveFocus()
    onClosed: manualField.text = ""

    ScannerController {
        id: controller
        scanner: AppContext.cameraScanner
        onCodeReturned: code => {
            screen.close()
            screen.codeReturned(code)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            objectName: "scannerAppBar"
            Layout.fillWidth: true
            Material.background: AppContext.theme.surfaceContainer
            Material.elevation: 0

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                spacing: 4

                ToolButton {
                    objectName: "backButton"
                    contentItem: Icon {
                        name: "arrow_back"
                        color: AppContext.theme.onSurface
                    }
                    onClicked: screen.close()
                }
                Label {
                    objectName: "scannerTitle"
                    Layout.fillWidth: true
                    text: qsTrId("cameraScan")
                    elide: Text.ElideRight
                    font.pixelSize: 20
                    color: AppContext.theme.onSurface
                }
                ToolButton {
                    id: torchButton
                    objectName: "torchButton"
                    enabled: controller.torchSupported
                    contentItem: Icon {
                        name: controller.torchOn ? "flash_on" : "flash_off"
                        color: AppContext.theme.onSurface
                        opacity: torchButton.enabled ? 1 : 0.38
                    }
                    onClicked: controller.toggleTorch()
                }
                ToolButton {
                    id: switchButton
                    objectName: "switchCameraButton"
                    enabled: controller.canSwitchCamera
                    contentItem: Icon {
                        name: "flip_camera_android"
                        color: AppContext.theme.onSurface
                        opacity: switchButton.enabled ? 1 : 0.38
                    }
                    onClicked: controller.switchCamera()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: controller.cameraAvailable ? "black" : AppContext.theme.surface
            clip: true

            // The camera runs only while the screen is shown and can use it.
            Loader {
                anchors.fill: parent
                active: screen.visible && controller.cameraAvailable
                sourceComponent: Item {
                    CaptureSession {
                        camera: Camera {
                            id: camera
                            cameraDevice: controller.cameraDevice
                            torchMode: controller.torchOn ? Camera.TorchOn : Camera.TorchOff
                            active: true
                        }
                        videoOutput: output
                    }
                    VideoOutput {
                        id: output
                        anchors.fill: parent
                        fillMode: VideoOutput.PreserveAspectCrop
                    }
                    Component.onCompleted: {
                        controller.camera = camera
                        controller.videoSink = output.videoSink
                    }
                }
            }

            // For orientation only: codes anywhere in the view are read.
            Rectangle {
                objectName: "guideFrame"
                anchors.centerIn: parent
                width: 260
                height: 160
                radius: 16
                color: "transparent"
                border.color: AppContext.theme.primary
                border.width: 3
                visible: controller.cameraAvailable
            }

            Label {
                objectName: "deniedText"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                visible: !controller.cameraAvailable
                text: qsTrId("cameraDenied")
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 16
                color: AppContext.theme.onSurfaceVariant
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            NumField {
                id: manualField
                objectName: "manualField"
                Layout.fillWidth: true
                hint: qsTrId("cameraManual")
            }
            RoundButton {
                objectName: "manualButton"
                highlighted: true
                contentItem: Icon {
                    name: "check"
                    color: AppContext.theme.onPrimary
                }
                onClicked: controller.finish(manualField.text)
            }
        }
    }

    Connections {
        target: manualField.field
        function onAccepted() { controller.finish(manualField.text) }
    }
}
