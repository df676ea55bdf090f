import QtQuick
import QtQuick.Controls
import Quelvar

// The welcome tour's window around its content. Its title follows the language.
ApplicationWindow {
    id: window
    property QtObject appState
    property QtObject tour
    property LaunchAtLoginToggle launchAtLogin
    property TourSleepControl sleepControl

    title: {
        Texts.revision
        return Texts.L("tour.window_title")
    }
    color: TourStyle.windowBackground

    WelcomeTourView {
        objectName: "tour.view"
        anchors.fill: parent
        appState: window.appState
        tour: window.tour
        launchAtLogin: window.launchAtLogin
        sleepControl: window.sleepControl
    }
}
