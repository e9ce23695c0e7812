pragma ComponentBehavior: Bound
import QtQuick
import Zarivo.Ui

// One chip per payment: the method and the amount; debt in the warning tone, balance in the
// information tone.
Flow {
    id: chips

    // {text, kind} per payment.
    property var model: []

    spacing: 6

    // By index: a list of maps as the model would hand each map's keys to the delegate.
    Repeater {
        model: chips.model.length
        delegate: Pill {
            required property int index
            text: chips.model[index].text
            kind: chips.model[index].kind
        }
    }
}
