import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A pop-up list of choices that never cuts a label short, closed or open: it keeps its ideal
// width in a layout, wide enough for the longest label, and for the chosen one as its list shows
// it, in the heavier weight the list marks it with. Any model a ComboBox takes; the labels are
// read through textAt(). With `optionName` set, each entry of the list is named `optionName`
// followed by its value.
ComboBox {
    id: picker
    property string optionName

    Layout.minimumWidth: picker.idealWidth
    Layout.preferredWidth: picker.idealWidth
    implicitContentWidthPolicy: ComboBox.WidestText
    readonly property real idealWidth: Math.max(picker.implicitWidth,
        Math.ceil(picker.widestChosenText) + 2 * picker.optionPadding + picker.popup.leftPadding + picker.popup.rightPadding)
    // The list lies over the window, which would letter it in the window's font: it takes the
    // picker's, as the page sized it, the chosen label in a heavier weight.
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
        model: picker.count
        delegate: Text {
            required property int index
            visible: false
            text: picker.textAt(index)
            font: picker.chosenFont
        }
    }

    delegate: MenuItem {
        required property int index
        objectName: picker.optionName === "" ? "" : picker.optionName + picker.valueAt(index)
        width: ListView.view.width
        leftPadding: picker.optionPadding
        rightPadding: picker.optionPadding
        text: picker.textAt(index)
        font: picker.currentIndex === index ? picker.chosenFont : picker.optionFont
        highlighted: picker.highlightedIndex === index
        hoverEnabled: picker.hoverEnabled
    }
}
