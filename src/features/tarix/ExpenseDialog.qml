import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// A new expense: a title and an amount. `saved(title, amount)` when the user saves.
DialogFrame {
    id: dialog
    objectName: "expenseDialog"

    signal saved(string title, string amount)

    function start() {
        titleField.text = ""
        amount.text = ""
        dialog.open()
        titleField.forceActiveFocus()
    }

    title: qsTrId("newExpense")
    preferredWidth: 380

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        TextField {
            id: titleField
            objectName: "expenseTitle"
            Layout.fillWidth: true
            placeholderText: qsTrId("expenseTitle")
            focus: true
        }
        NumField {
            id: amount
            objectName: "expenseAmount"
            Layout.fillWidth: true
            label: qsTrId("amount")
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            DialogAction {
                text: qsTrId("cancel")
                onClicked: dialog.close()
            }
            DialogAction {
                objectName: "expenseSave"
                text: qsTrId("save")
                primary: true
                onClicked: {
                    dialog.close()
                    dialog.saved(titleField.text, amount.text)
                }
            }
        }
    }
}
