import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// One request shown with the brand loader while it runs, its failure with a refresh button,
// and its result through `delegate`. The delegate reads `result` and calls `reload()` of this
// view; a delegate that declares its own `result` property is given it.
Item {
    id: view

    property alias api: dataModel.api
    property alias path: dataModel.path
    property alias query: dataModel.query
    property Component delegate
    readonly property alias model: dataModel
    readonly property var result: dataModel.result

    function reload() { dataModel.reload() }

    AsyncDataModel {
        id: dataModel
        api: AppContext.api
        lang: AppContext.settings.lang
    }

    BrandLoader {
        anchors.centerIn: parent
        size: 40
        visible: dataModel.loading
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: !dataModel.loading && dataModel.error !== ""
        spacing: 12

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "wifi_off"
            size: 40
            color: AppContext.theme.status.err
        }
        Label {
            objectName: "asyncError"
            Layout.fillWidth: true
            text: dataModel.error
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppContext.theme.onSurface
        }
        OutlinedButton {
            objectName: "refreshButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTrId("refresh")
            iconName: "refresh"
            onClicked: dataModel.reload()
        }
    }

    Loader {
        id: content
        anchors.fill: parent
        active: dataModel.ready && view.delegate !== null
        sourceComponent: view.delegate
        onLoaded: {
            if ("result" in content.item)
                content.item.result = Qt.binding(() => view.result)
        }
    }
}
