import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// One section of a scrolling page fed by a request model: the brand loader while it runs, its
// failure with a refresh button, and `delegate` once it is ready. Sized by what it shows, so
// that sections stack in a column.
Item {
    id: section

    property AsyncDataModel model
    property Component delegate
    readonly property var result: section.model ? section.model.result : undefined
    readonly property bool ready: section.model !== null && section.model.ready

    implicitHeight: section.ready ? (content.item ? (content.item as Item).implicitHeight : 0)
                  : errorColumn.visible ? errorColumn.implicitHeight + 24 : 96

    BrandLoader {
        anchors.centerIn: parent
        size: 32
        visible: section.model !== null && section.model.loading
    }

    ColumnLayout {
        id: errorColumn
        objectName: "sectionError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: section.model !== null && !section.model.loading && section.model.error !== ""
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: section.model ? section.model.error : ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppContext.theme.status.err
        }
        OutlinedButton {
            objectName: "sectionRetry"
            Layout.alignment: Qt.AlignHCenter
            text: qsTrId("refresh")
            iconName: "refresh"
            onClicked: section.model.reload()
        }
    }

    Loader {
        id: content
        width: section.width
        // The result too: its binding may follow the model's state only after `ready` has.
        active: section.ready && section.result !== undefined && section.result !== null && section.delegate !== null
        sourceComponent: section.delegate
    }
}
