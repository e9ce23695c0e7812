import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Sozlamalar
import Zarivo.Ui

// The till's options, the customer display link, the cash drawer and the scale's barcodes.
TabPage {
    id: tab

    readonly property alias controller: controller

    KassaTabController {
        id: controller
        objectName: "kassaTabController"
        auth: AppContext.auth
        settings: AppContext.settings
    }

    SectionCard {
        Layout.fillWidth: true
        title: qsTrId("cashierMode")
        icon: "point_of_sale"

        SwitchRow {
            objectName: "kassaAutoPrint"
            title: qsTrId("autoPrint")
            checked: controller.autoPrint
            onToggled: (on) => controller.setSwitch("autoPrint", on)
        }
        SwitchRow {
            objectName: "kassaShowProfit"
            title: qsTrId("showProfit")
            checked: controller.showProfit
            onToggled: (on) => controller.setSwitch("showProfit", on)
        }
        SwitchRow {
            objectName: "kassaAskCash"
            title: qsTrId("askCash")
            checked: controller.askCash
            onToggled: (on) => controller.setSwitch("askCash", on)
        }
        SwitchRow {
            objectName: "kassaDrawer"
            title: qsTrId("drawerOnCash")
            hint: qsTrId("drawerOnCashHint")
            checked: controller.drawerOnCash
            onToggled: (on) => controller.setSwitch("drawerOnCash", on)
        }
        MenuSeparator { Layout.fillWidth: true }
        SwitchRow {
            objectName: "kassaDisplayRemote"
            title: qsTrId("displayRemote")
            hint: qsTrId("displayHint")
            checked: controller.displayRemote
            onToggled: (on) => controller.setSwitch("displayRemote", on)
        }
        Flow {
            Layout.fillWidth: true
            visible: controller.displayAddress !== ""
            spacing: 8
            OutlinedButton {
                objectName: "openDisplay"
                text: qsTrId("openDisplay")
                iconName: "open_in_new"
                onClicked: controller.openDisplay()
            }
            OutlinedButton {
                objectName: "copyDisplayLink"
                text: qsTrId("displayLink")
                iconName: "content_copy"
                onClicked: controller.copyDisplayLink()
            }
        }
        MenuSeparator { Layout.fillWidth: true }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: qsTrId("scaleMode")
                wrapMode: Text.Wrap
                color: AppContext.theme.onSurfaceVariant
            }
            ComboBox {
                objectName: "kassaScaleMode"
                Layout.preferredWidth: 200
                model: [qsTrId("scaleWeight"), qsTrId("scalePrice"), qsTrId("inactive")]
                currentIndex: controller.scaleIndex
                onActivated: (index) => controller.chooseScale(index)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: qsTrId("scalePrefix")
                    wrapMode: Text.Wrap
                    color: AppContext.theme.onSurfaceVariant
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTrId("scaleHint")
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: AppContext.theme.onSurfaceVariant
                }
            }
            TextField {
                objectName: "kassaScalePrefix"
                Layout.preferredWidth: 80
                text: controller.scalePrefix
                maximumLength: 2
                inputMethodHints: Qt.ImhDigitsOnly
                selectByMouse: true
                onAccepted: controller.submitScalePrefix(text)
            }
        }
    }

    SectionCard {
        Layout.fillWidth: true
        title: qsTrId("scannerRules")
        icon: "qr_code_scanner"
        Repeater {
            model: ["scanRule1", "scanRule2", "scanRule3"]
            delegate: Label {
                required property string modelData
                Layout.fillWidth: true
                text: "• " + qsTrId(modelData)
                wrapMode: Text.Wrap
                color: AppContext.theme.onSurface
            }
        }
    }
}
