import QtQuick
import QtQuick.Controls
import Quelvar

// The one way a settings page puts something in front of itself: a modal box over the window (a
// profile's name, the comparison, a network typed by hand, a confirmation). It is shown while its
// presenter's `shown` holds; Escape asks the presenter to let go (`dismissed`), which it does by
// clearing its state. Every open sheet counts itself on the window's navigation, so that a request
// for another page leaves the window as it is while the user is busy in a sheet.
Popup {
    id: root
    property SettingsNavigation navigation
    property bool shown
    signal dismissed()

    // Counted in once, and out once, however the sheet goes (closed, or torn down while open in a
    // language switch).
    property bool counted: false
    function count(open) {
        if (open === root.counted)
            return
        root.counted = open
        if (root.navigation)
            open ? root.navigation.sheetOpened() : root.navigation.sheetClosed()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    // However wide its content would be, a sheet leaves the window's edges in sight around it.
    readonly property int edgeMargin: 24
    width: parent ? Math.min(implicitWidth, parent.width - 2 * edgeMargin) : implicitWidth
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    visible: root.shown

    // The page behind is dimmed, so the sheet reads as in front of it and the page as out of reach
    // until the sheet goes (the style's own shade is too faint to see). A dark window needs a
    // deeper shade to show it.
    Overlay.modal: Rectangle {
        objectName: "settings.sheet.dim"
        color: Qt.rgba(0, 0, 0, TourStyle.dark ? 0.5 : 0.3)
    }

    // The control the focus was on when the sheet opened gets it back when the sheet closes, shown
    // as it was (ringed when the keyboard had it); one the sheet's action disabled hands it to the
    // next control, so the keyboard never lands nowhere.
    property Item opener: null
    property bool openerRinged: false
    function returnFocus() {
        const opener = root.opener
        root.opener = null
        if (!opener || root.visible)
            return
        const reason = root.openerRinged ? Qt.TabFocusReason : Qt.OtherFocusReason
        if (!opener.visible)
            return
        const next = opener.enabled ? opener : opener.nextItemInFocusChain(true)
        if (next)
            next.forceActiveFocus(reason)
    }
    onAboutToShow: {
        root.opener = root.parent ? root.parent.Window.activeFocusItem : null
        root.openerRinged = root.opener !== null && root.opener.visualFocus === true
    }
    // Later, so the action the sheet closed for has changed the page first.
    onClosed: Qt.callLater(root.returnFocus)

    onVisibleChanged: {
        root.count(root.visible)
        // Closed by Escape while the presenter still wants it: the presenter lets go.
        if (!root.visible && root.shown)
            root.dismissed()
    }
    Component.onDestruction: root.count(false)
}
