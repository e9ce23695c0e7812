import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// Closing today's shift: the expected cash when the server answers, the counted cash and a note;
// the X report, closing, and closing with the Z report. `ended` when the dialog is gone.
DialogFrame {
    id: dialog
    objectName: "shiftCloseDialog"

    required property DocumentPrinter printer
    signal ended()

    function start() { controller.prepare() }

    title: controller.title
    preferredWidth: 460
    onClosed: dialog.ended()

    ShiftCloseController {
        id: controller
        api: AppContext.api
        auth: AppContext.auth
        sync: AppContext.sync
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
        onPrepared: {
            counted.text = controller.countedPrefill
            note.text = ""
            dialog.open()
        }
        onPrintRequested: (report, expenses, cash, date, text, isZ) =>
            dialog.printer.printZReport(report, expenses, cash, date, text, isZ)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: info.implicitHeight + 24
            radius: AppContext.theme.cardRadius
            color: AppContext.theme.surfaceContainer
            Label {
                id: info
                objectName: "shiftInfo"
                anchors.fill: parent
                anchors.margins: 12
                text: controller.info
                wrapMode: Text.Wrap
            }
        }
        NumField {
            id: counted
            objectName: "countedCash"
            Layout.fillWidth: true
            label: qsTrId("countedCash")
        }
        TextField {
            id: note
            objectName: "shiftNote"
            Layout.fillWidth: true
            placeholderText: qsTrId("note")
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            layoutDirection: Qt.RightToLeft

            DialogAction {
                objectName: "closeAndPrint"
                text: qsTrId("closeAndPrint")
                iconName: "print"
                primary: true
                onClicked: if (controller.close(counted.text, note.text)) {
                    controller.printReport(true, counted.text, note.text)
                    dialog.close()
                }
            }
            DialogAction {
                objectName: "closeShiftButton"
                text: qsTrId("closeShift")
                onClicked: if (controller.close(counted.text, note.text)) dialog.close()
            }
            DialogAction {
                text: qsTrId("cancel")
                onClicked: dialog.close()
            }
            DialogAction {
                objectName: "xReportButton"
                text: qsTrId("xReport")
                onClicked: controller.printReport(false, counted.text, note.text)
            }
        }
    }
}
