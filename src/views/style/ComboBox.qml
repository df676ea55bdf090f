import QtQuick
import QtQuick.Controls.Fusion as FusionControls
import QtQuick.Controls.Fusion.impl

FusionControls.ComboBox {
    id: control

    background: ButtonPanel {
        id: panel
        implicitWidth: 120
        implicitHeight: 24

        control: control
        visible: !control.flat || control.down
        highlighted: control.visualFocus || control.contentItem.activeFocus
        border.color: Outline.of(control, panel.highlighted)
    }

    // The open list's frame is a plain rectangle made inside the style's file: its outline is
    // replaced.
    Binding {
        target: control.popup.background
        property: "border.color"
        value: Outline.of(control, false)
    }
}
