pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// A grid of product tiles that fills its width with tiles no wider than `maxCellWidth`.
Item {
    id: grid

    property ProductGridModel model
    property real maxCellWidth: 150
    property real cellHeightPx: 78
    property string emptyText

    signal tapped(int productIndex)
    signal held(int productIndex)

    GridView {
        id: view
        anchors.fill: parent
        clip: true
        model: grid.model
        cellWidth: width / Math.max(1, Math.ceil(width / grid.maxCellWidth))
        cellHeight: grid.cellHeightPx
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 0
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: cell
            required property int index
            required property string name
            required property real price
            required property bool hasStock
            required property real stockLeft
            required property bool favorite
            required property string image
            width: view.cellWidth
            height: view.cellHeight
            ProductTile {
                anchors.fill: parent
                anchors.margins: 3
                name: cell.name
                price: cell.price
                hasStock: cell.hasStock
                stockLeft: cell.stockLeft
                favorite: cell.favorite
                image: cell.image
                onTapped: grid.tapped(grid.model.productIndex(cell.index))
                onHeld: grid.held(grid.model.productIndex(cell.index))
            }
        }
    }
    EmptyState {
        anchors.fill: parent
        visible: view.count === 0
        text: grid.emptyText
        icon: "inventory_2"
    }
}
