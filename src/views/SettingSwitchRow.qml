import QtQuick
import QtQuick.Controls
import Quelvar

// A feature row whose switch is one published setting of the state object, named by `setting`: it
// shows the stored value, writes a flip straight to the state and follows changes made elsewhere.
TourRow {
    id: root
    property QtObject appState
    property string setting
    readonly property bool isOn: value.value === true

    StateSetting {
        id: value
        state: root.appState
        name: root.setting
    }
    RowSwitch {
        objectName: root.part("switch")
        label: root.title
        checked: root.isOn
        onToggled: {
            value.value = checked
            checked = Qt.binding(() => root.isOn)
        }
    }
}
