import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core

// A failure's text in the error colour, hidden when there is none.
Label {
    Layout.fillWidth: true
    visible: text !== ""
    wrapMode: Text.Wrap
    maximumLineCount: 3
    elide: Text.ElideRight
    font.pixelSize: 12
    color: AppContext.theme.status.err
}
