import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// The Excel and PDF buttons of a report: `exported("xlsx")` or `exported("pdf")`.
Row {
    id: buttons

    property string excelTip: "Excel"
    property string pdfTip: "PDF"
    signal exported(string format)

    spacing: 0

    ToolButton {
        objectName: "exportXlsx"
        implicitWidth: 40
        implicitHeight: 40
        contentItem: Icon {
            name: "grid_on"
            size: 20
            color: AppContext.theme.status.ok
        }
        ToolTip.visible: hovered
        ToolTip.text: buttons.excelTip
        onClicked: buttons.exported("xlsx")
    }
    ToolButton {
        objectName: "exportPdf"
        implicitWidth: 40
        implicitHeight: 40
        contentItem: Icon {
            name: "picture_as_pdf"
            size: 20
            color: AppContext.theme.status.err
        }
        ToolTip.visible: hovered
        ToolTip.text: buttons.pdfTip
        onClicked: buttons.exported("pdf")
    }
}
