pragma Singleton
import QtQuick
import QtQuick.Controls.Fusion.impl
import Quelvar

// The colour a control's edge is drawn in. The style underneath derives its outlines from the
// window's colour, a little darker, which stands out from the window and from cards at only about
// 2:1, and not at all in a dark look; here they come from the views' palette instead, at 3:1 or
// more, and in the focus ring's colour where the style marks focus on the outline. A disabled
// control keeps the style's own, fainter outline.
QtObject {
    function of(control, focused) {
        if (!control.enabled)
            return Fusion.buttonOutline(control.palette, false, false)
        return focused ? TourStyle.focusRing : TourStyle.controlBorder
    }
}
