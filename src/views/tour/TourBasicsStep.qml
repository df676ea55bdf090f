import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The everyday choices: launch at login and the language; the status icon and what stands beside
// it; whether a session also keeps the display on and the screen saver away. The same settings as
// the settings window's General page, written at once. The launch-at-login switch follows the
// system's registration, read again each time the step is built, and springs back when a change
// is refused.
ColumnLayout {
    id: root
    property QtObject appState
    property LaunchAtLoginToggle launchAtLogin
    property bool iconIsNew

    objectName: "tour.basics"
    spacing: 18

    Component.onCompleted: if (root.launchAtLogin) root.launchAtLogin.reload()

    GeneralPageModel {
        id: model
        state: root.appState
    }

    TourCard {
        objectName: "tour.basics.general"
        title: Texts.L("settings.general")

        TourRow {
            objectName: "tour.basics.launchAtLogin"
            title: Texts.L("settings.launch_at_login")
            RowSwitch {
                objectName: "tour.basics.launchAtLogin.switch"
                label: Texts.L("settings.launch_at_login")
                checked: root.launchAtLogin ? root.launchAtLogin.isOn : false
                onToggled: {
                    if (root.launchAtLogin)
                        root.launchAtLogin.request(checked)
                    checked = Qt.binding(() => root.launchAtLogin ? root.launchAtLogin.isOn : false)
                }
            }
        }
        RowDivider {}
        TourRow {
            objectName: "tour.basics.language"
            title: Texts.L("settings.language")
            WholePicker {
                objectName: "tour.basics.language.picker"
                textRole: "text"
                valueRole: "value"
                model: model.languages
                currentIndex: { count; return indexOfValue(model.language) }
                Accessible.name: Texts.L("settings.language")
                onActivated: (index) => {
                    model.language = valueAt(index)
                    currentIndex = Qt.binding(() => { count; return indexOfValue(model.language) })
                }
            }
        }
    }

    TourCard {
        objectName: "tour.basics.menuBar"
        title: Texts.L("tour.basics.menu_bar")

        MenuBarIconPicker {
            objectName: "tour.basics.icon"
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            selection: model.menuBarIconStyle
            isNew: root.iconIsNew
            onChosen: (style) => model.menuBarIconStyle = style
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.basics.remainingTime"
            title: Texts.L("settings.show_remaining_time")
            appState: root.appState
            setting: "showRemainingTime"
        }
        // A machine without a battery has no estimate to show, as on the General page.
        RowDivider {
            visible: model.hasBattery
        }
        SettingSwitchRow {
            objectName: "tour.basics.batteryEstimate"
            visible: model.hasBattery
            title: Texts.L("settings.show_battery_estimate")
            appState: root.appState
            setting: "showBatteryEstimate"
        }
    }

    TourCard {
        objectName: "tour.basics.display"
        title: Texts.L("settings.display_screensaver")

        SettingsNote {
            objectName: "tour.basics.display.note"
            text: Texts.L("settings.inheritance.tour_default")
            symbol: "info.circle"
        }
        SettingSwitchRow {
            objectName: "tour.basics.preventDisplaySleep"
            title: Texts.L("settings.prevent_display_sleep")
            appState: root.appState
            setting: "preventDisplaySleep"
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.basics.preventScreenSaver"
            title: Texts.L("settings.prevent_screensaver")
            appState: root.appState
            setting: "preventScreenSaver"
        }
    }
}
