import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Dashboard
import Zarivo.Ui

// The components below are made by the kit's loaders, outside this file's context, so they
// cannot be bound; they read this file's ids by name.
// qmllint disable unqualified

// Today's best sellers and the latest receipts, expenses, returns and goods moves.
ModelSection {
    id: section
    objectName: "activitySection"

    Layout.preferredHeight: implicitHeight
    delegate: ColumnLayout {
        id: view
        readonly property var activity: section.result
        spacing: 12

        SectionCard {
            objectName: "todayTopCard"
            Layout.fillWidth: true
            title: qsTrId("todayTop")
            icon: "local_fire_department"
            actions: Pill {
                objectName: "soldQty"
                kind: "info"
                text: qsTrId("soldQty") + ": " + Fmt.qty(view.activity.soldQty)
            }
            Label {
                visible: view.activity.top.length === 0
                text: qsTrId("noSalesToday")
                color: AppContext.theme.onSurfaceVariant
            }
            HBars {
                objectName: "todayTopBars"
                Layout.fillWidth: true
                items: view.activity.top
                valueFormat: "qty"
            }
        }
        SectionCard {
            objectName: "recentCard"
            Layout.fillWidth: true
            title: qsTrId("recentActivity")
            icon: "history"
            actions: ViewAll {
                route: "/tarix"
            }
            Label {
                visible: view.activity.recent.length === 0
                text: qsTrId("nothingFound")
                color: AppContext.theme.onSurfaceVariant
            }
            Repeater {
                model: view.activity.recent
                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "activity" + index
                    Layout.fillWidth: true
                    padding: 4
                    onClicked: AppContext.router.go(row.modelData.target.startsWith("r:") ? "/tarix/" + row.modelData.target.slice(2) : row.modelData.target)
                    contentItem: RowLayout {
                        spacing: 8
                        Label {
                            text: row.modelData.time
                            font.pixelSize: 12
                            color: AppContext.theme.onSurfaceVariant
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.text
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: AppContext.theme.onSurface
                        }
                        Label {
                            visible: row.modelData.amount !== 0
                            text: (row.modelData.amount > 0 ? "+" : "") + Fmt.n(row.modelData.amount)
                            font.bold: true
                            color: row.modelData.amount > 0 ? AppContext.theme.status.ok : AppContext.theme.status.err
                        }
                    }
                }
            }
        }
    }
}
