import QtQuick
import QtQuick.Controls.Fusion as FusionControls
import QtQuick.Controls.Fusion.impl

FusionControls.CheckBox {
    id: control

    indicator: CheckIndicator {
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding) : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        control: control
        border.color: Outline.of(control, control.visualFocus)
    }
}
