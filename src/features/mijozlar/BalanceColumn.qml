import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Ui

// What a customer owes or holds: a debt pill, a balance pill, or "0" when neither.
ColumnLayout {
    id: column

    property real debt: 0
    property real balance: 0

    spacing: 4

    Pill {
        objectName: "debtPill"
        Layout.alignment: Qt.AlignRight
        visible: column.debt > 0
        kind: "bad"
        text: qsTrId("debt") + ": " + Fmt.n(column.debt)
    }
    Pill {
        objectName: "balancePill"
        Layout.alignment: Qt.AlignRight
        visible: column.balance > 0
        kind: "good"
        text: qsTrId("balance") + ": " + Fmt.n(column.balance)
    }
    Label {
        Layout.alignment: Qt.AlignRight
        visible: !(column.debt > 0) && !(column.balance > 0)
        text: "0"
        color: AppContext.theme.onSurfaceVariant
    }
}
