import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The indented block of options under a feature's switch; pages show it only while the switch is
// on. Its controls use the 12-point size; options inside are check boxes.
Control {
    id: root
    default property alias content: column.data

    Layout.fillWidth: true
    leftPadding: 16
    rightPadding: 0
    topPadding: 0
    bottomPadding: 10
    font.pixelSize: Math.round(12 * UiStyle.textScale)

    contentItem: ColumnLayout {
        id: column
        spacing: 8
    }
}
