import QtQuick
import QtQuick.Controls.Fusion as FusionControls

FusionControls.TextField {
    id: control

    TextRoom {
        id: room
        font: control.font
    }
    leftPadding: room.sideInset
    rightPadding: room.sideInset

    // The style's frame is a plain rectangle made inside its own file: its outline is replaced.
    Binding {
        target: control.background
        property: "border.color"
        value: Outline.of(control, control.activeFocus)
    }
}
