import QtQuick
import QtQuick.Controls.Fusion as FusionControls
import QtQuick.Controls.Fusion.impl

FusionControls.ComboBox {
    id: control

    // The shown text has no height of its own: the box alone sets the picker's, and follows the
    // font's line.
    TextRoom {
        id: room
        font: control.font
    }

    background: ButtonPanel {
        id: panel
        implicitWidth: 120
        implicitHeight: room.boxHeight

        control: control
        visible: !control.flat || control.down
        highlighted: control.visualFocus || control.contentItem.activeFocus
        border.color: Outline.of(control, panel.highlighted)
    }

    Binding {
        target: control.contentItem
        property: "leftPadding"
        value: room.sideInset - control.padding
    }
    Binding {
        target: control.contentItem
        property: "rightPadding"
        value: room.sideInset - control.padding
    }

    // The open list's frame is a plain rectangle made inside the style's file: its outline is
    // replaced.
    Binding {
        target: control.popup.background
        property: "border.color"
        value: Outline.of(control, false)
    }
}
