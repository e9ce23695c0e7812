import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core

// A toast's text repeated inside a dialog that stays open: the snack bar sits under the
// dialog's scrim, where a cashier may not see it.
Label {
    id: notice

    // "warn" or "err"; anything else shows in the ok colour.
    property string kind: "warn"

    visible: notice.text !== ""
    wrapMode: Text.Wrap
    color: notice.kind === "err" ? AppContext.theme.status.err
         : notice.kind === "warn" ? AppContext.theme.status.warn
         : AppContext.theme.status.ok
}
