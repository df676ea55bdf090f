import QtQuick
import QtQuick.Controls.Fusion as FusionControls
import QtQuick.Controls.Fusion.impl

FusionControls.Button {
    id: control

    background: ButtonPanel {
        implicitWidth: 80
        implicitHeight: 24

        control: control
        visible: !control.flat || control.down || control.checked || control.highlighted || control.visualFocus
            || (enabled && control.hovered)
        border.color: Outline.of(control, control.highlighted || control.visualFocus)
    }
}
