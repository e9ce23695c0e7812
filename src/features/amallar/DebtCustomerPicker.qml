pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Amallar
import Zarivo.Kassa
import Zarivo.Ui

// The customers in debt, searched by name or phone; a row hands its customer to the controller.
DialogFrame {
    id: picker
    objectName: "debtCustomerPicker"

    required property DebtPaymentController controller

    title: qsTrId("chooseCustomer")
    preferredWidth: 400
    height: Math.min(420 + 80, parent ? parent.height - 24 : 500)

    onAboutToShow: {
        search.text = ""
        picker.controller.search = ""
    }
    onOpened: search.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        TextField {
            id: search
            objectName: "debtCustomerSearch"
            Layout.fillWidth: true
            placeholderText: qsTrId("searchPh")
            inputMethodHints: Qt.ImhNoPredictiveText
            selectByMouse: true
            onTextChanged: picker.controller.search = search.text
        }
        ListView {
            id: list
            objectName: "debtCustomerList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: picker.controller.matches
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "debtCustomer" + row.index
                width: ListView.view.width
                onClicked: {
                    picker.controller.pick(row.modelData.localId)
                    picker.close()
                }
                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.name
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.subtitle
                        font.pixelSize: 12
                        color: AppContext.theme.onSurfaceVariant
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
