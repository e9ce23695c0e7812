import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Dashboard
import Zarivo.Ui

// The components below are made by the kit's loaders, outside this file's context, so they
// cannot be bound; they read this file's ids by name.
// qmllint disable unqualified

// The best sellers of the last 30 days by quantity.
ModelSection {
    id: section
    objectName: "topSection"

    Layout.preferredHeight: implicitHeight
    delegate: SectionCard {
        title: qsTrId("topProducts")
        icon: "leaderboard"
        actions: [
            Label {
                text: "30 " + qsTrId("days")
                font.pixelSize: 12
                color: AppContext.theme.onSurfaceVariant
            },
            ViewAll {
                route: "/hisobot"
            }
        ]
        Label {
            visible: section.result.items.length === 0
            text: qsTrId("nothingFound")
            color: AppContext.theme.onSurfaceVariant
        }
        HBars {
            Layout.fillWidth: true
            items: section.result.items
            valueFormat: "qty"
        }
    }
}
