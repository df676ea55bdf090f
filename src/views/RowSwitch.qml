import QtQuick
import QtQuick.Controls

// The switch of a feature row. Its label is not drawn (the row's title says what it switches) but
// stays its accessible name, so assistive technologies read the switch by the row's title.
Switch {
    id: root
    property string label

    text: ""
    Accessible.name: label
}
