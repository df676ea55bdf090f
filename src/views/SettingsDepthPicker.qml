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
    ComboBox {
        id: picker
        objectName: root.part("control")
        Layout.alignment: Qt.AlignVCenter
        // Kept at its ideal size, never squeezed: wide enough for the longest label, and for the
        // chosen one as its list shows it, in the heavier weight the list marks it with.
        Layout.minimumWidth: picker.idealWidth
        Layout.preferredWidth: picker.idealWidth
        implicitContentWidthPolicy: ComboBox.WidestText
        readonly property real idealWidth: Math.max(picker.implicitWidth,
            Math.ceil(picker.widestChosenText) + 2 * picker.optionPadding + picker.popup.leftPadding + picker.popup.rightPadding)
        // The list lies over the window, which would letter it in the window's font: it takes the
        // picker's, as the page sized it, the chosen depth in a heavier weight.
        // (Spelled out in full: a font handed on as it is keeps only what was set on it, and the
        // list would take the rest, the size included, from the window.)
        readonly property font optionFont: picker.listFont(Font.Normal)
        readonly property font chosenFont: picker.listFont(Font.DemiBold)
        function listFont(weight) {
            return picker.font.pixelSize > 0
                ? Qt.font({ family: picker.font.family, pixelSize: picker.font.pixelSize, weight: weight })
                : Qt.font({ family: picker.font.family, pointSize: picker.font.pointSize, weight: weight })
        }
        // The list's own inset on either side of a label; the delegate below uses it.
        readonly property int optionPadding: 6
        readonly property real widestChosenText: {
            let widest = 0
            for (let i = 0; i < chosenLabels.count; ++i)
                if (chosenLabels.itemAt(i)) widest = Math.max(widest, chosenLabels.itemAt(i).implicitWidth)
            return widest
        }
        // Every label as the list shows the chosen one, measured by unseen texts (the font metrics
        // type of this Qt measures the heavier weight as the regular one).
        Repeater {
            id: chosenLabels
            model: picker.model
            delegate: Text {
                required property var modelData
                visible: false
                text: modelData.text
                font: picker.chosenFont
            }
        }

        textRole: "text"
        valueRole: "value"
        model: [
            { value: "noIdleSleep", text: Texts.L("assertion.no_idle_sleep") },
            { value: "noSystemSleep", text: Texts.L("assertion.no_system_sleep") },
            { value: "noDisplaySleep", text: Texts.L("assertion.no_display_sleep") }
        ]
        delegate: MenuItem {
            required property var modelData
            required property int index
            objectName: root.part("option." + modelData.value)
            width: ListView.view.width
            leftPadding: picker.optionPadding
            rightPadding: picker.optionPadding
            text: modelData.text
            font: picker.currentIndex === index ? picker.chosenFont : picker.optionFont
            highlighted: picker.highlightedIndex === index
            hoverEnabled: picker.hoverEnabled
        }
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
