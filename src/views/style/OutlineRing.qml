import QtQuick

// An outline drawn over the whole of its parent, for the style's indicators whose edge is made of
// several pieces (a switch's track, its filled part and its handle; a slider's handle): the edge
// reads as one, in the readable outline, whatever lies under it.
Rectangle {
    property Item control
    property bool focused

    anchors.fill: parent
    radius: parent.radius
    color: "transparent"
    border.color: Outline.of(control, focused)
}
