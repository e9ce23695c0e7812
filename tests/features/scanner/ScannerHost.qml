import QtQuick
import Zarivo.Core
import Zarivo.Scanner

// A caller of the scanner screen, as the till is.
Rectangle {
    width: 900
    height: 640
    color: AppContext.theme.surface

    ScannerScreen {
        objectName: "scanner"
    }
}
