import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Kassa
import Zarivo.Ui

// A receipt as it prints, with printing. `show(receipt, autoPrintTry)`: with automatic
// printing and a connected printer the receipt prints at once and no dialog appears, unless
// the print fails.
DialogFrame {
    id: dialog

    property string _notice
    property string _noticeKind

    function show(receipt, autoPrintTry) {
        dialog._notice = ""
        controller.show(receipt, autoPrintTry === true)
    }

    // On a phone the paper takes nearly the whole width, so that 32 columns fit unscrolled.
    readonly property bool _narrow: dialog.parent ? dialog.parent.width < 480 : false
    readonly property real _inset: dialog._narrow ? 8 : 16

    title: controller.title
    edge: dialog._narrow ? 8 : 24
    leftPadding: dialog._narrow ? 6 : 20
    rightPadding: dialog._narrow ? 6 : 20
    // As wide as the paper, as far as the window allows; the box scrolls what does not fit.
    preferredWidth: Math.max(320, receiptText.implicitWidth + 2 * dialog._inset + dialog.leftPadding + dialog.rightPadding)

    ReceiptPreviewController {
        id: controller
        cart: AppContext.cart
        settings: AppContext.settings
        printer: AppContext.printer
        onToast: (message, kind) => {
            dialog._notice = kind === "ok" ? "" : message
            dialog._noticeKind = kind
            Toaster.show(message, kind)
        }
        onShowRequested: dialog.open()
        onPrinted: dialog.close()
    }

    // A plain child rather than contentItem, which may not hold ids.
    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitWidth: receiptText.implicitWidth + 2 * dialog._inset
            implicitHeight: Math.min(receiptText.implicitHeight + 2 * dialog._inset, dialog.parent ? dialog.parent.height * 0.7 : 560)
            radius: AppContext.theme.cardRadius
            color: AppContext.theme.surface
            border.width: 1
            border.color: AppContext.theme.outlineVariant
            clip: true

            Flickable {
                id: paper
                objectName: "receiptScroll"
                // Holds the dialog's focus so that Return closes it as Escape does.
                focus: true
                Keys.onReturnPressed: dialog.close()
                Keys.onEnterPressed: dialog.close()
                anchors.fill: parent
                anchors.margins: dialog._inset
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
        DialogNotice {
            objectName: "notice"
            Layout.fillWidth: true
            text: dialog._notice
            kind: dialog._noticeKind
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
