import QtQuick
import QtQuick.Controls.Fusion as FusionControls
import QtQuick.Controls.Fusion.impl

FusionControls.ToolButton {
    id: control

    background: ButtonPanel {
        implicitWidth: 20
        implicitHeight: 20

        control: control
        visible: control.down || control.checked || control.highlighted || control.visualFocus
            || (enabled && control.hovered)
        border.color: Outline.of(control, control.highlighted || control.visualFocus)
    }
}
