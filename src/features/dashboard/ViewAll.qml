import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core

// The link `viewAll` of a card, going to a route.
Button {
    id: link

    property string route

    flat: true
    padding: 4
    implicitHeight: 32
    text: qsTrId("viewAll")
    font.pixelSize: 12
    onClicked: AppContext.router.go(link.route)
}
