import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// A note about a system permission, shown as a warning, with a button that acts on it (asks for the
// permission, opens the system's settings): what the button does is the caller's `onAction`.
ColumnLayout {
    id: root
    property string text
    property string buttonTitle
    signal action()

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    Layout.fillWidth: true
    spacing: 0

    SettingsNote {
        objectName: root.part("note")
        text: root.text
        symbol: "info.circle"
        isWarning: true
    }
    Button {
        objectName: root.part("button")
        text: root.buttonTitle
        onClicked: root.action()
    }
}
