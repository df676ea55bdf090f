import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Quelvar

// The button of a window's main action (Start, Continue, Save, Apply): filled with the accent and
// lettered in white, which reads at better than 5:1 on it. The style's own highlighted button only
// tints its grey with a tenth of the accent and lightens it, too pale to carry white text, so the
// fill is drawn here, over the style's panel; hovering and pressing darken it, so the text keeps its
// contrast. Disabled, or with `prominent` off, it is the style's plain button.
Button {
    id: root
    property bool prominent: true
    readonly property bool filled: root.prominent && root.enabled

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    highlighted: root.filled

    // The style's label, white on the fill. (The palette is left alone: a colour set there would
    // hold for the disabled look too.)
    contentItem: IconLabel {
        spacing: root.spacing
        mirrored: root.mirrored
        display: root.display
        icon: root.icon
        text: root.text
        font: root.font
        color: root.filled ? "white" : root.palette.buttonText
    }

    Rectangle {
        objectName: root.part("fill")
        // Above the style's panel (which controls keep at z -1), under the text.
        z: -0.5
        anchors.fill: parent
        visible: root.filled
        radius: 3
        color: root.down ? Qt.darker(TourStyle.accent, 1.25)
             : root.hovered ? Qt.darker(TourStyle.accent, 1.1) : TourStyle.accent
        // The accent itself stands out too little from a dark window: the edge is drawn in its ink.
        border.color: TourStyle.accentInk

        // Keyboard focus: a white ring inside the edge.
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: 2
            visible: root.visualFocus
            color: "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.8)
        }
    }
}
