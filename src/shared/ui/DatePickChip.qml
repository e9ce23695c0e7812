import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Templates as T
import Zarivo.Core
import Zarivo.Ui

// No bound components here: the calendar's grid hands its delegates data through context
// properties, which a bound file's contexts refuse.
// A chip with a prefix and a date that opens a calendar from 1 January 2020 to tomorrow,
// starting at its date (today when that cannot be read); `picked("yyyy-MM-dd")` on a choice.
OutlinedButton {
    id: chip

    property string prefix
    // "yyyy-MM-dd".
    property string date
    signal picked(string date)

    text: (chip.prefix !== "" ? chip.prefix + " " : "") + Fmt.date(chip.date)
    iconName: "event"
    onClicked: {
        let start = new Date(chip.date + "T12:00:00")
        if (isNaN(start.getTime()))
            start = new Date()
        picker.month = start.getMonth()
        picker.year = start.getFullYear()
        picker.open()
    }

    Popup {
        id: picker
        objectName: "datePicker"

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
                    objectName: "prevMonth"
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
                objectName: "dateGrid"
                month: picker.month
                year: picker.year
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
                    if (date > picker._last || date < new Date(2020, 0, 1))
                        return
                    picker.close()
                    chip.picked(Fmt.isoDate(date))
                }
            }
        }
    }
}
