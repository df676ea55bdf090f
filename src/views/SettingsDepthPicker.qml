import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// One line: the title, then a pop-up of the three keep-awake depths at its natural width. The
// caller binds `selection` (the depth's raw value) and writes the setting in `onChosen`; a choice
// takes effect at once.
RowLayout {
    id: root
    property string title
    property string selection
    signal chosen(string value)

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    Layout.fillWidth: true

    Label {
        objectName: root.part("title")
        Layout.fillWidth: true
        text: root.title
        wrapMode: Text.Wrap
    }
    WholePicker {
        id: picker
        objectName: root.part("control")
        Layout.alignment: Qt.AlignVCenter
        optionName: root.part("option.")
        textRole: "text"
        valueRole: "value"
        model: [
            { value: "noIdleSleep", text: Texts.L("assertion.no_idle_sleep") },
            { value: "noSystemSleep", text: Texts.L("assertion.no_system_sleep") },
            { value: "noDisplaySleep", text: Texts.L("assertion.no_display_sleep") }
        ]
        currentIndex: { count; return indexOfValue(root.selection) }
        Accessible.name: root.title
        onActivated: (index) => {
            root.chosen(valueAt(index))
            // The pop-up shows the setting, not the last click: a choice the caller did not take
            // falls back to the stored depth.
            currentIndex = Qt.binding(() => { count; return indexOfValue(root.selection) })
        }
    }
}
