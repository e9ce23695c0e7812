import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Templates as T
import Zarivo.Core
import Zarivo.Ui

// No bound components here: the calendar's grid and weekday row hand their delegates data
// through context properties, which a bound file's contexts refuse.
// A date filter: `all` when empty, else the date, with a calendar; a close button clears it.
// Picks from 1 January 2020 to tomorrow.
RowLayout {
    id: chip

    // "yyyy-MM-dd" or "".
    property string date
    signal picked(string date)

    spacing: 2

    OutlinedButton {
        objectName: "dateChip"
        text: chip.date === "" ? qsTrId("all") : Fmt.date(chip.date)
        iconName: "event"
        onClicked: {
            const start = chip.date === "" ? new Date() : new Date(chip.date + "T12:00:00")
            picker.month = start.getMonth()
            picker.year = start.getFullYear()
            picker.open()
        }
    }
    ToolButton {
        objectName: "dateClear"
        visible: chip.date !== ""
        contentItem: Icon {
            name: "close"
            size: 20
            color: AppContext.theme.onSurfaceVariant
        }
        ToolTip.visible: hovered
        ToolTip.text: qsTrId("all")
        onClicked: chip.picked("")
    }

    Popup {
        id: picker

        property int month: 0
        property int year: 2024
        readonly property date _last: new Date(Date.now() + 86400000)

        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 12
        Material.theme: AppContext.theme.dark ? Material.Dark : Material.Light
        Material.background: AppContext.theme.surfaceContainerHigh

        ColumnLayout {
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    contentItem: Icon {
                        name: "chevron_left"
                        color: AppContext.theme.onSurface
                    }
                    enabled: picker.year > 2020 || picker.month > 0
                    onClicked: {
                        if (picker.month === 0) { picker.month = 11; picker.year -= 1 } else picker.month -= 1
                    }
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: (picker.month < 9 ? "0" : "") + (picker.month + 1) + "." + picker.year
                    font.bold: true
                }
                ToolButton {
                    contentItem: Icon {
                        name: "chevron_right"
                        color: AppContext.theme.onSurface
                    }
                    enabled: picker.year < picker._last.getFullYear() || picker.month < picker._last.getMonth()
                    onClicked: {
                        if (picker.month === 11) { picker.month = 0; picker.year += 1 } else picker.month += 1
                    }
                }
            }
            DayOfWeekRow {
                Layout.fillWidth: true
            }
            MonthGrid {
                id: grid
                month: picker.month
                year: picker.year
                // MonthGrid hands each day through its delegate's context ("model"); a required
                // property here would make that context internal and lose the days.
                delegate: Label {
                    readonly property var day: model // qmllint disable unqualified
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    opacity: day.month === grid.month ? 1 : 0.35
                    text: day.day
                    font.bold: Fmt.isoDate(day.date) === chip.date
                    color: Fmt.isoDate(day.date) === chip.date ? AppContext.theme.primary : AppContext.theme.onSurface
                }
                onClicked: date => {
                    if (date > picker._last)
                        return
                    picker.close()
                    chip.picked(Fmt.isoDate(date))
                }
            }
        }
    }
}
