import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// A receipt as it prints, with printing. `show(receipt, autoPrintTry)`: with automatic
// printing and a connected printer the receipt prints at once and no dialog appears, unless
// the print fails.
DialogFrame {
    id: dialog

    function show(receipt, autoPrintTry) {
        controller.show(receipt, autoPrintTry === true)
    }

    title: controller.title
    // As wide as the paper, as far as the window allows; the box scrolls what does not fit.
    preferredWidth: Math.max(320, receiptText.implicitWidth + 2 * 16 + dialog.leftPadding + dialog.rightPadding)

    ReceiptPreviewController {
        id: controller
        cart: AppContext.cart
        settings: AppContext.settings
        printer: AppContext.printer
        onToast: (message, kind) => Toaster.show(message, kind)
        onShowRequested: dialog.open()
        onPrinted: dialog.close()
    }

    // A plain child rather than contentItem, which may not hold ids.
    Rectangle {
        anchors.fill: parent
        implicitWidth: receiptText.implicitWidth + 32
        implicitHeight: Math.min(receiptText.implicitHeight + 32, dialog.parent ? dialog.parent.height * 0.7 : 560)
        radius: AppContext.theme.cardRadius
        color: AppContext.theme.surface
        border.width: 1
        border.color: AppContext.theme.outlineVariant
        clip: true

        Flickable {
            id: paper
            objectName: "receiptScroll"
            anchors.fill: parent
            anchors.margins: 16
            contentWidth: receiptText.implicitWidth
            contentHeight: receiptText.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}
            ScrollBar.horizontal: ScrollBar {}

            Label {
                id: receiptText
                objectName: "receiptText"
                text: controller.text
                textFormat: Text.PlainText
                font.family: controller.fontFamily
                font.pointSize: 12
                color: AppContext.theme.onSurface
            }
        }
    }

    footer: Flow {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
        topPadding: 4

        DialogAction {
            objectName: "printButton"
            primary: true
            iconName: "print"
            text: qsTrId("print")
            enabled: !controller.printing
            onClicked: controller.printReceipt()
        }
        DialogAction {
            objectName: "closeButton"
            text: qsTrId("close")
            onClicked: dialog.close()
        }
    }
}
