import QtQuick
import QtQuick.Controls.Fusion as FusionControls
import QtQuick.Controls.Fusion.impl

FusionControls.Slider {
    id: control

    background: SliderGroove {
        control: control
        progress: control.position
        visualProgress: control.visualPosition

        OutlineRing {
            control: control
        }
    }

    handle: SliderHandle {
        x: control.leftPadding + Math.round(control.horizontal ? control.visualPosition * (control.availableWidth - width) : (control.availableWidth - width) / 2)
        y: control.topPadding + Math.round(control.horizontal ? (control.availableHeight - height) / 2 : control.visualPosition * (control.availableHeight - height))

        palette: control.palette
        pressed: control.pressed
        hovered: control.hovered
        vertical: control.vertical
        visualFocus: control.visualFocus

        OutlineRing {
            control: control
            focused: control.visualFocus
        }
    }
}
