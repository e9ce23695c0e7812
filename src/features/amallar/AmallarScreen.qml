import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Amallar
import Zarivo.Kassa
import Zarivo.Tarix
import Zarivo.Ui

// The cashier's money movements that are not sales: an expense, a debt payment, closing the
// shift with its X and Z reports, and a free note. All of it goes through the outbox.
Item {
    id: screen
    objectName: "amallarScreen"

    AmallarController {
        id: amallar
        sync: AppContext.sync
        auth: AppContext.auth
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
    }
    DocumentPrinter {
        id: docPrinter
        printer: AppContext.printer
        settings: AppContext.settings
        auth: AppContext.auth
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: Math.min(flick.width - 24, 860)
            spacing: 12

            PageHead {
                Layout.fillWidth: true
                title: qsTrId("navAmallar")
                Pill {
                    objectName: "outboxPill"
                    text: amallar.pillText
                    kind: amallar.pillKind
                    dot: true
                }
            }
            GridLayout {
                id: cards
                Layout.fillWidth: true
                columns: column.width >= 640 ? 2 : 1
                columnSpacing: 12
                rowSpacing: 12

                ActionCard {
                    objectName: "actionExpense"
                    Layout.fillWidth: true
                    // Equal columns whatever the texts.
                    Layout.preferredWidth: cards.columns === 2 ? (column.width - 12) / 2 : column.width
                    iconName: "payments"
                    title: qsTrId("quickExpense")
                    subtitle: qsTrId("amalExpenseSub")
                    onClicked: expenseDialog.start()
                }
                ActionCard {
                    objectName: "actionDebt"
                    Layout.fillWidth: true
                    // Equal columns whatever the texts.
                    Layout.preferredWidth: cards.columns === 2 ? (column.width - 12) / 2 : column.width
                    iconName: "account_balance_wallet"
                    title: qsTrId("debtPayment")
                    subtitle: qsTrId("amalDebtSub")
                    onClicked: debtDialog.start()
                }
                ActionCard {
                    objectName: "actionShift"
                    Layout.fillWidth: true
                    // Equal columns whatever the texts.
                    Layout.preferredWidth: cards.columns === 2 ? (column.width - 12) / 2 : column.width
                    iconName: "lock_clock"
                    title: qsTrId("closeShift")
                    subtitle: qsTrId("amalShiftSub")
                    onClicked: shiftDialog.start()
                }
                ActionCard {
                    objectName: "actionNote"
                    Layout.fillWidth: true
                    // Equal columns whatever the texts.
                    Layout.preferredWidth: cards.columns === 2 ? (column.width - 12) / 2 : column.width
                    iconName: "print"
                    title: qsTrId("printNote")
                    subtitle: qsTrId("noteHint")
                    onClicked: noteDialog.ask()
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: hint.implicitHeight + 32
                radius: AppContext.theme.cardRadius
                color: Qt.rgba(AppContext.theme.status.info.r, AppContext.theme.status.info.g,
                               AppContext.theme.status.info.b, 0.10)
                RowLayout {
                    id: hint
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 16
                    spacing: 12
                    Icon {
                        name: "cloud_off"
                        size: 22
                        color: AppContext.theme.status.info
                    }
                    Label {
                        objectName: "offlineHint"
                        Layout.fillWidth: true
                        text: qsTrId("amalOfflineHint")
                        wrapMode: Text.Wrap
                        color: AppContext.theme.onSurface
                    }
                }
            }
        }
    }

    ExpenseDialog {
        id: expenseDialog
        onSaved: (title, amount) => amallar.quickExpense(title, amount)
    }
    DebtPaymentDialog {
        id: debtDialog
    }
    ShiftCloseDialog {
        id: shiftDialog
        printer: docPrinter
    }
    NoteDialog {
        id: noteDialog
        controller: docPrinter
    }
    DocumentPreviewDialog {
        controller: docPrinter
    }
}
