import QtQuick
import QtQuick.Controls.Fusion as FusionControls
import QtQuick.Controls.Fusion.impl

FusionControls.Switch {
    id: control

    indicator: SwitchIndicator {
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding) : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        control: control

        OutlineRing {
            control: control
            focused: control.visualFocus
        }
    }
}
