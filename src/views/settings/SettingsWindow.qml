import QtQuick
import QtQuick.Controls
import Quelvar

// The settings window around its content. Its title follows the language even while the window is
// closed, so it is right the next time it shows.
ApplicationWindow {
    id: window
    property QtObject appState
    property SettingsNavigation navigation
    property LaunchAtLoginToggle launchAtLogin
    property string version

    title: {
        Texts.revision
        return Texts.L("settings.window_title")
    }
    color: TourStyle.windowBackground

    SettingsView {
        objectName: "settings.view"
        anchors.fill: parent
        appState: window.appState
        navigation: window.navigation
        launchAtLogin: window.launchAtLogin
        version: window.version
    }
}
