import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa

// A sale on the customer's debt asks first: who owes, and the debt before and after.
// `confirmed()` for pay or Return; cancel, Escape and a press outside close with nothing.
DialogFrame {
    id: dialog

    property string customer
    property real amount
    property real debtBefore
    property real debtAfter

    signal confirmed()

    function ask(customer, amount, debtBefore, debtAfter) {
        dialog.customer = customer
        dialog.amount = amount
        dialog.debtBefore = debtBefore
        dialog.debtAfter = debtAfter
        open()
    }

    function _confirm() {
        dialog.close()
        dialog.confirmed()
    }

    title: qsTrId("qarz") + " — " + Fmt.money(dialog.amount, AppContext.settings.currency)
    preferredWidth: 420

    onOpened: keys.forceActiveFocus()

    ColumnLayout {
        id: keys
        anchors.fill: parent
        spacing: 6
        focus: true
        Keys.onReturnPressed: dialog._confirm()
        Keys.onEnterPressed: dialog._confirm()

        Label {
            objectName: "debtCustomer"
            Layout.fillWidth: true
            text: qsTrId("customer") + ": " + dialog.customer
            wrapMode: Text.Wrap
            font.pixelSize: 16
            font.bold: true
        }
        Label {
            objectName: "debtChange"
            Layout.fillWidth: true
            text: qsTrId("totalDebt") + ": " + Fmt.n(dialog.debtBefore) + " → "
                  + Fmt.money(dialog.debtAfter, AppContext.settings.currency)
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: AppContext.theme.status.err
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4

        DialogAction {
            objectName: "payButton"
            primary: true
            iconName: "account_balance_wallet"
            text: qsTrId("pay")
            onClicked: dialog._confirm()
        }
        DialogAction {
            objectName: "cancelButton"
            text: qsTrId("cancel")
            onClicked: dialog.reject()
        }
    }
}
