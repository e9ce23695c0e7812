import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A server collection shown page by page. Delegates get `required property var item` (and
// `index`); they refresh the whole list through this view's `reload()`.
Item {
    id: paged

    property alias api: listModel.api
    property alias path: listModel.path
    property alias query: listModel.query
    property alias reloadKey: listModel.reloadKey
    property alias delegate: list.delegate
    property alias header: list.header
    property string emptyText: qsTrId("nothingFound")
    property string emptyIcon: "inbox"
    readonly property alias model: listModel

    function reload() { listModel.reload() }

    PagedListModel {
        id: listModel
        api: AppContext.api
        lang: AppContext.settings.lang
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: listModel.error !== "" && listModel.count === 0 && !listModel.loading
        spacing: 12

        Label {
            objectName: "pagedError"
            Layout.fillWidth: true
            text: listModel.error
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppContext.theme.onSurface
        }
        OutlinedButton {
            objectName: "refreshButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTrId("refresh")
            iconName: "refresh"
            onClicked: listModel.reload()
        }
    }

    BrandLoader {
        anchors.centerIn: parent
        size: 40
        visible: listModel.loading && listModel.count === 0
    }

    // Pull-to-refresh: dragging the list down past its top by 64 reloads it on release.
    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        z: 1
        visible: list.verticalOvershoot < -16
        name: "refresh"
        size: 24
        rotation: Math.min(-list.verticalOvershoot, 64) / 64 * 270
        color: list.pulled ? AppContext.theme.primary : AppContext.theme.onSurfaceVariant
    }

    ListView {
        id: list
        objectName: "pagedListView"

        readonly property bool pulled: list.verticalOvershoot < -64

        anchors.fill: parent
        visible: !(listModel.count === 0 && (listModel.loading || listModel.error !== ""))
        model: listModel
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (list.pulled) listModel.reload()

        footer: listFooter
    }

    // Qt 6.4 cannot create a bound footer component ("Component is not ready"), so this file is
    // not bound and the footer reaches the view's ids by name.
    // qmllint disable unqualified
    Component {
        id: listFooter

        Item {
            width: list.width
            height: listModel.count === 0 ? emptyState.implicitHeight
                  : listModel.hasMore ? 64 : 8

            EmptyState {
                id: emptyState
                anchors.fill: parent
                visible: listModel.count === 0 && !listModel.loading && listModel.error === ""
                text: paged.emptyText
                icon: paged.emptyIcon
            }
            OutlinedButton {
                objectName: "loadMoreButton"
                anchors.centerIn: parent
                visible: listModel.count > 0 && listModel.hasMore && !listModel.loading
                text: qsTrId("loadMore")
                onClicked: listModel.loadMore()
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: 32
                height: 32
                visible: listModel.count > 0 && listModel.loading
                running: visible
            }
        }
    }
    // qmllint enable unqualified
}
