import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// One receipt of the payment report: when and by whom, its lines and payments; `print` closes
// it and asks for the printed preview.
DialogFrame {
    id: dialog
    objectName: "kunlikReceiptDialog"

    property var receipt: ({})
    signal printRequested(var map)

    function openFor(receipt) {
        dialog.receipt = receipt
        dialog.open()
    }

    title: dialog.receipt.dialogTitle || ""
    preferredWidth: 460

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Label {
            Layout.fillWidth: true
            text: dialog.receipt.info || ""
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppContext.theme.onSurfaceVariant
        }
        SimpleTable {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            columns: [qsTrId("thProduct"), qsTrId("thQty"), qsTrId("thPrice"), qsTrId("thTotal")]
            rows: dialog.receipt.lines || []
        }
        KvRow {
            Layout.fillWidth: true
            label: qsTrId("thMethods")
            value: dialog.receipt.payments || ""
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                flat: true
                text: qsTrId("close")
                onClicked: dialog.close()
            }
            Button {
                objectName: "receiptPrint"
                text: qsTrId("print")
                highlighted: true
                onClicked: {
                    dialog.close()
                    dialog.printRequested(dialog.receipt.receipt)
                }
            }
        }
    }
}
