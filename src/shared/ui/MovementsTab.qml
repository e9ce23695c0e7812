pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// The stock movements of the selected store, newest first, filtered by type. Each screen that
// shows it makes its own, with its own filter.
Item {
    id: tab

    readonly property alias controller: movements
    readonly property alias list: paged

    MovementsController {
        id: movements
        auth: AppContext.auth
        settings: AppContext.settings
    }

    EmptyState {
        objectName: "movementsNoStore"
        anchors.fill: parent
        visible: !movements.hasStore
        text: qsTrId("noStores")
        icon: "store"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        visible: movements.hasStore

        TabsBar {
            objectName: "movementTypes"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            tabs: movements.chips
            selected: movements.type
            onChosen: value => movements.chooseType(value)
        }

        PagedList {
            id: paged
            objectName: "movementsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            path: movements.hasStore ? "/stock/movements/" : ""
            query: movements.query
            // A new type starts again from the first page.
            reloadKey: movements.type
            emptyText: qsTrId("noMovements")
            emptyIcon: "swap_vert"

            delegate: ItemDelegate {
                id: row

                required property var item
                required property int index

                width: ListView.view ? ListView.view.width : 0
                padding: 12

                contentItem: RowLayout {
                    spacing: 12

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Label {
                            Layout.fillWidth: true
                            text: row.item.product_name || ""
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: movements.subtitle(row.item)
                            color: AppContext.theme.onSurfaceVariant
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                    ColumnLayout {
                        spacing: 4

                        Label {
                            Layout.alignment: Qt.AlignRight
                            text: movements.deltaText(row.item.qty_delta)
                            font.bold: true
                            color: movements.deltaTone(row.item.qty_delta) === "ok"
                                   ? AppContext.theme.status.ok : AppContext.theme.status.err
                        }
                        Pill {
                            Layout.alignment: Qt.AlignRight
                            text: movements.typeLabel(row.item.type || "")
                            kind: movements.pillKind(row.item.type || "")
                        }
                    }
                }
            }
        }
    }
}
