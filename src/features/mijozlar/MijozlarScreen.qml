pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Mijozlar
import Zarivo.Ui

// The customers page: totals, overdue debtors, the searchable list, and each customer's profile.
Item {
    id: screen

    readonly property bool wide: width >= 700

    function openProfile(customer) {
        screen.forceActiveFocus()
        profile.show(customer)
    }
    function openCustomerDialog(customer) {
        customerDialog.edit(customer)
    }
    function openMoney(customer, mode) {
        moneyDialog.start(customer, mode)
    }

    MijozlarController {
        id: controller
        objectName: "mijozlarController"
        api: AppContext.api
        auth: AppContext.auth
        sync: AppContext.sync
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
    }
    Component.onCompleted: controller.reload()

    ColumnLayout {
        id: head
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 12

        Item { implicitHeight: 4 }
        PageHead {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            title: qsTrId("customers")
            Button {
                objectName: "newCustomerButton"
                text: qsTrId("newCustomer")
                highlighted: true
                onClicked: screen.openCustomerDialog(null)
            }
        }
        GridLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            columns: screen.wide ? 4 : 2
            columnSpacing: 12
            rowSpacing: 12

            StatTile {
                objectName: "tileCustomers"
                Layout.fillWidth: true
                label: qsTrId("customers")
                value: Fmt.n(controller.statCustomers)
            }
            StatTile {
                objectName: "tileDebtors"
                Layout.fillWidth: true
                label: qsTrId("debtors")
                value: Fmt.n(controller.statDebtors)
                subtitle: qsTrId("withDebt")
                valueColor: (controller.statDebtors) === 0 ? AppContext.theme.status.ok
                                                                  : AppContext.theme.status.err
            }
            StatTile {
                objectName: "tileTotalDebt"
                Layout.fillWidth: true
                label: qsTrId("totalDebt")
                value: Fmt.shortNum(controller.statDebt)
                valueColor: (controller.statDebt) > 0 ? AppContext.theme.status.err
                                                                  : AppContext.theme.status.ok
            }
            StatTile {
                objectName: "tileTotalBalance"
                Layout.fillWidth: true
                label: qsTrId("totalBalance")
                value: Fmt.shortNum(controller.statBalance)
                subtitle: qsTrId("netBalance") + ": " + controller.statNet
                valueColor: AppContext.theme.status.info
            }
        }
        DebtorsCard {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            controller: controller
        }
        Flow {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8

            TextField {
                id: searchField
                objectName: "searchField"
                width: screen.wide ? 320 : parent.width
                placeholderText: qsTrId("searchPh")
                selectByMouse: true
                text: controller.search
                onTextEdited: controller.search = text
            }
            Switch {
                objectName: "withDebtChip"
                text: qsTrId("withDebt")
                checked: controller.withDebt
                onToggled: controller.withDebt = checked
            }
            Switch {
                objectName: "showInactiveChip"
                text: qsTrId("showInactive")
                checked: controller.showInactive
                onToggled: controller.showInactive = checked
            }
        }
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            visible: controller.loading && controller.customers.length === 0
            running: visible
        }
        ColumnLayout {
            Layout.fillWidth: true
            visible: controller.error !== "" && !controller.loading
            spacing: 8
            Label {
                objectName: "listError"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: controller.error
                color: AppContext.theme.status.err
            }
            Button {
                Layout.alignment: Qt.AlignHCenter
                text: qsTrId("refresh")
                onClicked: controller.reload()
            }
        }
        EmptyState {
            objectName: "nothingFound"
            Layout.fillWidth: true
            Layout.preferredHeight: 200
            visible: !controller.loading && controller.error === "" && controller.customers.length === 0
            text: qsTrId("nothingFound")
            icon: "people"
        }
    }

    ListView {
        id: list
        objectName: "customerList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        clip: true
        model: controller.customers
        bottomMargin: 16
        // Pulling the list down past its top reloads it.
        onDragEnded: if (list.contentY < list.originY - 72) controller.reload()

        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "customerRow" + index
            width: list.width
            onClicked: screen.openProfile(row.modelData)

            contentItem: RowLayout {
                spacing: 12
                LetterAvatar {
                    name: row.modelData.name
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.name
                        elide: Text.ElideRight
                        font.weight: Font.DemiBold
                        font.strikeout: !row.modelData.active
                        color: AppContext.theme.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.phone !== "" ? row.modelData.phone : "—"
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: AppContext.theme.onSurfaceVariant
                    }
                }
                BalanceColumn {
                    debt: row.modelData.debt
                    balance: row.modelData.balance
                }
            }
        }
    }

    CustomerProfile {
        id: profile
        manager: controller.manager
        onPayDebt: (customer) => screen.openMoney(customer, "pay_debt")
        onTopup: (customer) => screen.openMoney(customer, "topup")
        onEdit: (customer) => screen.openCustomerDialog(customer)
        onDeactivated: controller.changed()
    }
    CustomerDialog {
        id: customerDialog
        onSaved: (followServer) => followServer ? controller.changed() : controller.reload()
    }
    MoneyDialog {
        id: moneyDialog
        onDone: (followServer) => followServer ? controller.changed() : controller.reload()
    }
}
