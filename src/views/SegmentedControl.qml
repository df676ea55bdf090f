import QtQuick
import QtQuick.Controls
import Quelvar

// One choice among a few, side by side in one outlined box: the chosen segment is filled with the
// accent and lettered in white, the others are plain text on the box's fill. `options` are
// {value, text}; `current` is the chosen value, bound by the caller; a choice (a click, or an
// arrow key while the control has focus) arrives in `chosen`, and the control shows `current`
// until the caller follows it. The segments share the width alike; each is named after its value.
Control {
    id: root
    property var options: []
    property string current
    signal chosen(string value)

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    readonly property int currentIndex: {
        for (let i = 0; i < root.options.length; ++i)
            if (root.options[i].value === root.current) return i
        return -1
    }
    function choose(index) {
        if (index >= 0 && index < root.options.length && index !== root.currentIndex)
            root.chosen(root.options[index].value)
    }

    // As wide as the widest segment times their number, so no title is cut at the natural size.
    readonly property real widestSegment: {
        let widest = 0
        for (let i = 0; i < segments.count; ++i)
            if (segments.itemAt(i)) widest = Math.max(widest, segments.itemAt(i).implicitWidth)
        return widest
    }

    implicitWidth: root.widestSegment * root.options.length + leftPadding + rightPadding
    implicitHeight: (segments.count > 0 && segments.itemAt(0) ? segments.itemAt(0).implicitHeight : 0) + topPadding + bottomPadding
    padding: 2
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.PageTabList

    Keys.onLeftPressed: root.choose(root.currentIndex - 1)
    Keys.onRightPressed: root.choose(root.currentIndex + 1)

    background: Rectangle {
        objectName: root.part("background")
        radius: 6
        color: TourStyle.card
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? TourStyle.focusRing : TourStyle.controlBorder
    }

    contentItem: Row {
        Repeater {
            id: segments
            model: root.options
            delegate: AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: segment.index === root.currentIndex

                objectName: root.part(segment.modelData.value)
                width: root.options.length > 0 ? root.availableWidth / root.options.length : 0
                height: root.availableHeight
                implicitWidth: label.implicitWidth + 24
                implicitHeight: label.implicitHeight + 8
                text: segment.modelData.text
                focusPolicy: Qt.NoFocus
                checked: segment.selected
                Accessible.role: Accessible.PageTab
                Accessible.name: segment.text
                onClicked: root.choose(segment.index)

                background: Rectangle {
                    objectName: root.part(segment.modelData.value + ".fill")
                    radius: 4
                    color: segment.selected ? TourStyle.accent
                         : Qt.rgba(TourStyle.primary.r, TourStyle.primary.g, TourStyle.primary.b,
                                   segment.down ? 0.1 : segment.hovered ? 0.05 : 0)

                    // A thin line between two plain neighbours; the chosen one needs none.
                    Rectangle {
                        x: -1
                        y: 4
                        width: 1
                        height: parent.height - 8
                        visible: segment.index > 0 && !segment.selected && segment.index - 1 !== root.currentIndex
                        color: TourStyle.separator
                    }
                }
                contentItem: Text {
                    id: label
                    objectName: root.part(segment.modelData.value + ".text")
                    text: segment.text
                    font: segment.font
                    color: segment.selected ? "white" : TourStyle.primary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
        }
    }
}
