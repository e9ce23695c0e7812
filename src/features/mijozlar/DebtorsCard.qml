pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Mijozlar
import Zarivo.Ui

// Overdue debtors: a choice of days, a reminder to copy and a call per debtor, and the list sent
// to the owner's Telegram.
SectionCard {
    id: card

    required property MijozlarController controller

    objectName: "debtorsCard"
    title: qsTrId("debtors")
    icon: "schedule"

    actions: [
        ComboBox {
            objectName: "daysChoice"
            model: [7, 14, 30, 60]
            displayText: card.controller.days + " " + qsTrId("daysLabel")
            currentIndex: card.controller.daysIndex
            implicitWidth: 130
            delegate: ItemDelegate {
                required property int modelData
                width: ListView.view ? ListView.view.width : implicitWidth
                text: modelData + " " + qsTrId("daysLabel")
            }
            onActivated: (index) => card.controller.daysIndex = index
        },
        ToolButton {
            objectName: "expandButton"
            contentItem: Icon {
                name: card.controller.expanded ? "expand_less" : "expand_more"
                size: 22
                color: AppContext.theme.onSurface
            }
            onClicked: card.controller.expanded = !card.controller.expanded
        }
    ]

    ItemDelegate {
        objectName: "debtorsHint"
        Layout.fillWidth: true
        visible: !card.controller.expanded
        text: qsTrId("debtorsHint")
        onClicked: card.controller.expanded = true
    }
    BusyIndicator {
        Layout.alignment: Qt.AlignHCenter
        visible: card.controller.expanded && card.controller.debtorsLoading
        running: visible
    }
    Label {
        Layout.fillWidth: true
        visible: card.controller.expanded && card.controller.debtorsError !== "" && !card.controller.debtorsLoading
        text: card.controller.debtorsError
        wrapMode: Text.Wrap
        color: AppContext.theme.status.err
    }
    Button {
        objectName: "sendTelegramButton"
        visible: card.controller.expanded && card.controller.manager && card.controller.debtors.length > 0
        text: qsTrId("sendTelegram")
        onClicked: card.controller.notifyTelegram()
    }
    RowLayout {
        objectName: "noDebtors"
        visible: card.controller.expanded && !card.controller.debtorsLoading && card.controller.debtorsError === ""
                 && card.controller.debtors.length === 0
        spacing: 8
        Label {
            text: "✓"
            color: AppContext.theme.status.ok
            font.bold: true
        }
        Label {
            text: qsTrId("noDebtors")
            color: AppContext.theme.onSurfaceVariant
        }
    }
    // Its own short scrolling list, so the customers stay in sight.
    ListView {
        id: debtorList
        objectName: "debtorList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(debtorList.contentHeight, 220)
        visible: card.controller.expanded && count > 0
        clip: true
        spacing: 6
        model: card.controller.expanded ? card.controller.debtors : []

        delegate: RowLayout {
            id: debtorRow
            required property var modelData
            required property int index
            objectName: "debtorRow" + index
            width: debtorList.width
            spacing: 10

            LetterAvatar {
                name: debtorRow.modelData.name
                size: 36
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: debtorRow.modelData.name
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "debtorDays"
                    Layout.fillWidth: true
                    text: (debtorRow.modelData.phone !== "" ? debtorRow.modelData.phone : "—") + " · "
                          + debtorRow.modelData.days + " " + qsTrId("daysLabel")
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    color: debtorRow.modelData.overdue ? AppContext.theme.status.err : AppContext.theme.onSurfaceVariant
                }
            }
            Pill {
                kind: "bad"
                text: Fmt.n(debtorRow.modelData.debt)
            }
            ToolButton {
                objectName: "callButton"
                visible: debtorRow.modelData.phone !== ""
                contentItem: Icon { name: "call"; size: 20; color: AppContext.theme.primary }
                ToolTip.visible: hovered
                ToolTip.text: qsTrId("callLabel")
                onClicked: Qt.openUrlExternally(debtorRow.modelData.tel)
            }
            ToolButton {
                objectName: "copyReminderButton"
                contentItem: Icon { name: "content_copy"; size: 20; color: AppContext.theme.onSurface }
                ToolTip.visible: hovered
                ToolTip.text: qsTrId("reminderCopy")
                onClicked: card.controller.copyReminder(debtorRow.modelData.id)
            }
        }
    }
}
