import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Zarivo.Core
import Zarivo.Ui

// A document that was not printed, as the printer would lay it out. Opens whenever its
// controller shows a preview; closing it ends the controller's print.
Dialog {
    id: dialog

    required property DocumentPrinter controller

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    // As wide as the paper, as far as the window allows; narrower paper scrolls sideways.
    width: Math.min(Math.max(360, panel.implicitWidth + leftPadding + rightPadding),
                    parent ? parent.width - 48 : 600)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: dialog.controller.previewTitle

    // The overlay is the window's, outside the root that sets the theme; set it here.
    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.background: AppContext.theme.surfaceContainerHigh
    Material.foreground: AppContext.theme.onSurface
    Material.accent: AppContext.theme.primary

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    Connections {
        target: dialog.controller
        function onChanged() {
            if (dialog.controller.previewShown && !dialog.visible)
                dialog.open()
            else if (!dialog.controller.previewShown && dialog.visible)
                dialog.close()
        }
    }
    Component.onCompleted: if (dialog.controller.previewShown) dialog.open()
    onClosed: dialog.controller.closePreview()

    // A plain child, not contentItem: ids inside a deferred contentItem are not allowed.
    Rectangle {
        id: panel
        objectName: "previewPanel"
        width: parent ? parent.width : implicitWidth
        implicitWidth: paper.implicitWidth + 24
        implicitHeight: Math.min(paper.implicitHeight + 24,
                                 dialog.parent ? dialog.parent.height * 0.6 : 480)
        radius: AppContext.theme.cardRadius
        color: AppContext.theme.surfaceContainerHighest

        ScrollView {
            anchors.fill: parent
            anchors.margins: 12
            clip: true
            contentWidth: paper.implicitWidth
            contentHeight: paper.implicitHeight

            Label {
                id: paper
                objectName: "previewText"
                text: dialog.controller.previewText
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                font.family: dialog.controller.monoFamily
                font.pointSize: 12
                color: AppContext.theme.onSurface
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "closeButton"
            text: qsTrId("close")
            flat: true
            onClicked: dialog.close()
        }
    }
}
