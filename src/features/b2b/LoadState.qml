import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A tab's loader and its error with retry, over the whole tab.
Item {
    id: loadState

    property bool loading: false
    property string error: ""
    signal retry()

    BrandLoader {
        anchors.centerIn: parent
        size: 40
        visible: loadState.loading
    }
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: !loadState.loading && loadState.error !== ""
        spacing: 12
        Label {
            objectName: "b2bError"
            Layout.fillWidth: true
            text: loadState.error
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        OutlinedButton {
            Layout.alignment: Qt.AlignHCenter
            text: qsTrId("refresh")
            iconName: "refresh"
            onClicked: loadState.retry()
        }
    }
}
