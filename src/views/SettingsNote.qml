import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// An explanation under a setting: a small symbol, then the text, dimmed and wrapped onto as many
// lines as it needs (never cut off). A warning shows the orange triangle whatever `symbol` names.
RowLayout {
    id: root
    property string text
    property string symbol
    property bool isWarning

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    Layout.fillWidth: true
    Layout.topMargin: 10
    Layout.bottomMargin: 10
    spacing: 8

    SymbolIcon {
        objectName: root.part("icon")
        Layout.alignment: Qt.AlignTop
        // Sits on the first line of the text.
        Layout.topMargin: 1
        name: root.isWarning ? "exclamationmark.triangle.fill" : root.symbol
        color: root.isWarning ? TourStyle.warning : TourStyle.secondary
        size: 13
    }
    Label {
        objectName: root.part("text")
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        text: root.text
        font.pixelSize: Math.round(12 * UiStyle.textScale)
        color: TourStyle.secondary
        wrapMode: Text.Wrap
    }
}
