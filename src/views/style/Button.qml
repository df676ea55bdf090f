import QtQuick
import QtQuick.Controls.Fusion as FusionControls
import QtQuick.Controls.Fusion.impl

FusionControls.Button {
    id: control

    // The style keeps only 4 pixels beside the label, which a button's edge all but touches (and
    // a disabled one, with no shading, seems to have none at all).
    horizontalPadding: padding + 6

    background: ButtonPanel {
        implicitWidth: 80
        implicitHeight: 24

        control: control
        visible: !control.flat || control.down || control.checked || control.highlighted || control.visualFocus
            || (enabled && control.hovered)
        border.color: Outline.of(control, control.highlighted || control.visualFocus)
    }
}
