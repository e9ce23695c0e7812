pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Sozlamalar
import Zarivo.Ui

// The receipt printer: Bluetooth LE, network or USB, one in use at a time; the test page and
// the drawer; the receipt's width, header and footer.
TabPage {
    id: tab

    readonly property alias controller: controller
    // A phone's width: choices and their buttons take a line each.
    readonly property bool narrow: width < 520

    PrinterTabController {
        id: controller
        objectName: "printerController"
        auth: AppContext.auth
        settings: AppContext.settings
        printer: AppContext.printer
        Component.onCompleted: controller.refreshDevices()
    }
    DocumentPrinter {
        id: documents
        printer: AppContext.printer
        settings: AppContext.settings
        auth: AppContext.auth
    }

    SectionCard {
        Layout.fillWidth: true
        title: qsTrId("printer")
        icon: "print"
        actions: Pill {
            objectName: "printerPill"
            text: controller.status
            kind: controller.connected ? "good" : "bad"
        }

        Label {
            objectName: "printerKind"
            Layout.fillWidth: true
            text: qsTrId("printerInUse") + ": " + controller.kindLabel
            font.pixelSize: 12
            color: AppContext.theme.onSurfaceVariant
        }

        Label {
            text: "Bluetooth"
            font.pixelSize: 13
            font.bold: true
            color: AppContext.theme.onSurface
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Button {
                id: scanButton
                objectName: "connectPrinter"
                enabled: !AppContext.printer.scanning
                highlighted: true
                text: qsTrId("connectPrinter")
                onClicked: controller.scan()
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: 4
                    width: 22
                    height: 22
                    visible: AppContext.printer.scanning
                    running: visible
                }
            }
            OutlinedButton {
                objectName: "disconnectPrinter"
                visible: AppContext.printer.isConnected || AppContext.printer.hasSavedPrinter
                text: qsTrId("disconnectPrinter")
                iconName: "link_off"
                onClicked: controller.forget()
            }
        }
        Repeater {
            model: AppContext.printer.scanResults
            delegate: ItemDelegate {
                id: found
                required property var modelData
                Layout.fillWidth: true
                onClicked: controller.connectBluetooth(found.modelData.id)
                contentItem: RowLayout {
                    spacing: 12
                    Icon {
                        name: "bluetooth"
                        size: 20
                        color: AppContext.theme.primary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: found.modelData.name
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: found.modelData.id
                            font.pixelSize: 12
                            elide: Text.ElideRight
                            color: AppContext.theme.onSurfaceVariant
                        }
                    }
                    Label {
                        text: found.modelData.rssi + " dBm"
                        font.pixelSize: 12
                        color: AppContext.theme.onSurfaceVariant
                    }
                }
            }
        }

        MenuSeparator { Layout.fillWidth: true }
        Label {
            text: qsTrId("printerNet")
            font.pixelSize: 13
            font.bold: true
            color: AppContext.theme.onSurface
        }
        // On a phone the address gets a line of its own, wide enough for an IP; the port and the
        // button share the next.
        GridLayout {
            Layout.fillWidth: true
            columns: tab.narrow ? 2 : 3
            columnSpacing: 8
            rowSpacing: 8
            TextField {
                id: hostField
                objectName: "netHost"
                Layout.fillWidth: true
                Layout.columnSpan: tab.narrow ? 2 : 1
                placeholderText: qsTrId("printerHost")
                text: controller.netHost
                selectByMouse: true
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhUrlCharactersOnly
                onAccepted: controller.useNetwork(hostField.text, portField.text)
            }
            TextField {
                id: portField
                objectName: "netPort"
                Layout.preferredWidth: 80
                Layout.fillWidth: tab.narrow
                placeholderText: "9100"
                text: controller.netPort
                inputMethodHints: Qt.ImhDigitsOnly
                selectByMouse: true
                onAccepted: controller.useNetwork(hostField.text, portField.text)
            }
            OutlinedButton {
                objectName: "useNetwork"
                enabled: !AppContext.printer.trying
                text: qsTrId("printerUse")
                iconName: "settings_ethernet"
                onClicked: controller.useNetwork(hostField.text, portField.text)
            }
        }

        Label {
            text: "USB"
            font.pixelSize: 13
            font.bold: true
            color: AppContext.theme.onSurface
        }
        // A device's name needs the width of a phone too.
        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: 8
            rowSpacing: 8
            ComboBox {
                id: usbBox
                objectName: "usbDevice"
                Layout.fillWidth: true
                Layout.columnSpan: tab.narrow ? 3 : 1
                editable: true
                model: controller.usbDevices
                editText: AppContext.printer.usbPath
                onAccepted: controller.useUsb(usbBox.editText)
            }
            // On a phone the buttons keep to the right under the box.
            Item {
                visible: tab.narrow
                Layout.fillWidth: true
            }
            OutlinedButton {
                objectName: "refreshUsb"
                text: ""
                iconName: "refresh"
                onClicked: controller.refreshDevices()
            }
            OutlinedButton {
                objectName: "useUsb"
                text: qsTrId("printerUse")
                iconName: "usb"
                onClicked: controller.useUsb(usbBox.editText)
            }
        }

        Label {
            text: qsTrId("printerSystem")
            font.pixelSize: 13
            font.bold: true
            color: AppContext.theme.onSurface
        }
        GridLayout {
            Layout.fillWidth: true
            columns: tab.narrow ? 1 : 2
            columnSpacing: 8
            rowSpacing: 8
            ComboBox {
                id: systemBox
                objectName: "systemQueue"
                Layout.fillWidth: true
                editable: true
                model: controller.systemQueues
                editText: AppContext.printer.systemName
                onAccepted: controller.useSystem(systemBox.editText)
            }
            OutlinedButton {
                objectName: "useSystem"
                Layout.alignment: Qt.AlignRight
                enabled: !AppContext.printer.trying
                text: qsTrId("printerUse")
                iconName: "print"
                onClicked: controller.useSystem(systemBox.editText)
            }
        }

        MenuSeparator { Layout.fillWidth: true }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Button {
                objectName: "printerTest"
                enabled: !documents.busy
                text: qsTrId("printerTest")
                onClicked: documents.printTestPage()
            }
            OutlinedButton {
                objectName: "openDrawer"
                text: qsTrId("openDrawer")
                iconName: "point_of_sale"
                onClicked: controller.openDrawer()
            }
        }
        ErrorLine {
            objectName: "printerError"
            text: AppContext.printer.lastError
        }
        MenuSeparator { Layout.fillWidth: true }
        SwitchRow {
            objectName: "printerAutoPrint"
            title: qsTrId("autoPrint")
            checked: controller.autoPrint
            onToggled: (on) => controller.setSwitch("autoPrint", on)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: qsTrId("receiptWidth")
                color: AppContext.theme.onSurfaceVariant
            }
            Segmented {
                objectName: "receiptWidth"
                options: [{ value: 58, label: "58 mm" }, { value: 80, label: "80 mm" }]
                selected: controller.receiptWidth
                onChosen: (value) => controller.chooseWidth(value)
            }
        }
    }

    SectionCard {
        Layout.fillWidth: true
        title: qsTrId("receipt")
        icon: "receipt_long"
        SettingField {
            objectName: "receiptHeader"
            Layout.fillWidth: true
            label: qsTrId("receiptHeader")
            text: controller.receiptHeader
            placeholder: controller.headerHint
            onSubmitted: (t) => controller.submitHeader(t)
        }
        SettingField {
            objectName: "receiptFooter"
            Layout.fillWidth: true
            label: qsTrId("receiptFooter")
            text: controller.receiptFooter
            placeholder: qsTrId("thanks")
            onSubmitted: (t) => controller.submitFooter(t)
        }
        Label {
            Layout.fillWidth: true
            text: qsTrId("printerFallback")
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppContext.theme.onSurfaceVariant
        }
    }
}
