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
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    visible: root.shown

    onVisibleChanged: {
        root.count(root.visible)
        // Closed by Escape while the presenter still wants it: the presenter lets go.
        if (!root.visible && root.shown)
            root.dismissed()
    }
    Component.onDestruction: root.count(false)
}
