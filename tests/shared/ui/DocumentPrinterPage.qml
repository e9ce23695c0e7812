import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Ui

// A screen that prints documents, inside a loader so that a test can close it, with the
// snack bar outside it as the root places it.
Rectangle {
    id: page

    width: 900
    height: 700
    color: AppContext.theme.surface

    Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
    Material.accent: AppContext.theme.primary

    Loader {
        objectName: "screenLoader"
        anchors.fill: parent
        sourceComponent: Item {
            DocumentPrinter {
                id: documents
                objectName: "documents"
                printer: AppContext.printer
                settings: AppContext.settings
                auth: AppContext.auth
            }
            DocumentPreviewDialog {
                objectName: "previewDialog"
                controller: documents
            }
            NoteDialog {
                objectName: "noteDialog"
                controller: documents
            }
        }
    }

    ToastHost {
        anchors.fill: parent
    }
}
