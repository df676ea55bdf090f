import QtQuick
import QtQuick.Controls
import Quelvar

// The ring around the control that has the keyboard focus, one per window, drawn above everything
// in it (open sheets and menus included). The style's own hints (a slightly changed outline, or
// nothing at all on the program's own buttons and links) are too faint to follow with the
// keyboard. A control shows it while its focus came from the keyboard (`visualFocus`: Tab, a
// shortcut), a text field whenever it has the focus; a click draws none. A control reached by the
// keyboard is scrolled into view, and the ring follows it as it moves on every frame the window
// draws. Return presses the focused button, as Space does.
Item {
    id: root
    objectName: "focusFrame"

    readonly property Item target: Window.activeFocusItem
    // Any other item Tab stops at (a list, a plain item taking the focus) is ringed too: no stop
    // of the keyboard may look like none.
    readonly property bool shown: root.target !== null && root.target.visible
                                  && (root.target.visualFocus === true
                                      || (root.target.visualFocus === undefined
                                          && (root.target.cursorPosition !== undefined || root.target.activeFocusOnTab === true)))
    // What the ring goes round: the focused item, or the whole control whose editable text it is
    // (the field of a spin box or of an editable picker), not the digits alone.
    // (Read when needed: a binding could still hold the last target while the handlers of a new
    // one run.)
    function framed() {
        const owner = root.target ? root.target.parent : null
        return owner && owner.contentItem === root.target && owner.editable !== undefined ? owner : root.target
    }
    // Outside the control, so the ring lies on what surrounds it and covers none of it.
    readonly property int gap: 1
    readonly property int thickness: 2

    function place() {
        if (!root.shown || !ring.parent)
            return
        const framed = root.framed()
        const area = framed.mapToItem(ring.parent, 0, 0, framed.width, framed.height)
        const outset = root.gap + root.thickness
        ring.x = Math.round(area.x - outset)
        ring.y = Math.round(area.y - outset)
        ring.width = Math.round(area.width + 2 * outset)
        ring.height = Math.round(area.height + 2 * outset)
    }

    // Scrolls the nearest scrolling parent so the whole control shows, with a little room around.
    function reveal() {
        const framed = root.framed()
        for (let view = root.target.parent; view; view = view.parent) {
            if (view.flickableDirection === undefined || view.contentItem === undefined)
                continue
            const area = framed.mapToItem(view.contentItem, 0, 0, framed.width, framed.height)
            const room = 12
            if (area.y - room < view.contentY)
                view.contentY = Math.max(0, area.y - room)
            else if (area.y + area.height + room > view.contentY + view.height)
                view.contentY = Math.max(0, Math.min(view.contentHeight - view.height, area.y + area.height + room - view.height))
            return
        }
    }

    onShownChanged: {
        if (root.shown)
            root.reveal()
        root.place()
    }
    onTargetChanged: {
        if (root.shown)
            root.reveal()
        root.place()
    }

    // Return presses the focused button too, not only Space.
    ReturnPressesButton {
        target: root.target
    }

    Connections {
        target: root.Window.window
        function onAfterAnimating() { root.place() }
    }

    Rectangle {
        id: ring
        objectName: "focusFrame.ring"
        // Over the window's popups, which lie on its overlay.
        parent: root.Overlay.overlay ?? root
        z: 1000000
        visible: root.shown
        color: "transparent"
        radius: 5
        border.width: root.thickness
        border.color: TourStyle.focusRing
    }
}
