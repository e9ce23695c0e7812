import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// The loader while a tab's data comes, and its failure with a retry.
Item {
    id: state

    property bool loading
    property string error
    signal retry()

    visible: loading || error !== ""

    BrandLoader {
        anchors.centerIn: parent
        size: 40
        visible: state.loading
    }
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: !state.loading && state.error !== ""
        spacing: 12
        Label {
            objectName: "loadError"
            Layout.fillWidth: true
            text: state.error
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        OutlinedButton {
            Layout.alignment: Qt.AlignHCenter
            text: qsTrId("refresh")
            iconName: "refresh"
            onClicked: state.retry()
        }
    }
}
