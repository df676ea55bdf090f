import QtQuick

// Content built anew whenever its key changes: keyed by a window's LanguageIdentity, every text of
// the content is looked up again after a language switch, while state kept outside (navigation,
// the tour's step) survives. The rebuild waits for the end of the current turn of the event loop,
// so a switch that announces itself before the new table is in place still shows the new texts.
Loader {
    id: root
    property string key
    property string builtKey

    function rebuild() {
        if (root.builtKey === root.key)
            return
        root.builtKey = root.key
        root.active = false
        root.active = true
    }

    Component.onCompleted: root.builtKey = root.key
    onKeyChanged: Qt.callLater(root.rebuild)
}
