import QtQuick
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Dashboard
import Zarivo.Ui

// The components below are made by the kit's loaders, outside this file's context, so they
// cannot be bound; they read this file's ids by name.
// qmllint disable unqualified

// What customers owe the shop and what the shop owes its suppliers.
ModelSection {
    id: section
    objectName: "debtsSection"

    Layout.preferredHeight: implicitHeight
    delegate: ColumnLayout {
        id: view
        readonly property var debts: section.result
        spacing: 12

        SectionCard {
            objectName: "debtorsCard"
            Layout.fillWidth: true
            title: qsTrId("debtorsTop")
            icon: "person_alert"
            actions: [
                Pill {
                    objectName: "debtSum"
                    kind: view.debts.debtSum > 0 ? "hard" : "easy"
                    text: view.debts.debtSum > 0 ? Fmt.money(view.debts.debtSum) : qsTrId("allGood")
                },
                ViewAll {
                    route: "/mijozlar"
                }
            ]
            Repeater {
                model: view.debts.debtors
                delegate: KvRow {
                    required property var modelData
                    Layout.fillWidth: true
                    label: modelData.name
                    value: Fmt.n(modelData.amount)
                    bold: true
                    valueColor: AppContext.theme.status.err
                }
            }
        }
        SectionCard {
            objectName: "supplierDebtCard"
            Layout.fillWidth: true
            title: qsTrId("supplierDebt")
            icon: "local_shipping"
            actions: [
                Pill {
                    kind: view.debts.supplierSum > 0 ? "hard" : "easy"
                    text: view.debts.supplierSum > 0 ? Fmt.money(view.debts.supplierSum) : qsTrId("paidFull")
                },
                ViewAll {
                    route: "/ombor/suppliers"
                }
            ]
            Repeater {
                model: view.debts.suppliers
                delegate: KvRow {
                    required property var modelData
                    Layout.fillWidth: true
                    label: modelData.name
                    value: Fmt.n(modelData.amount)
                    bold: true
                    valueColor: AppContext.theme.status.err
                }
            }
        }
    }
}
