import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The application-wide choices that belong to no profile: launch at login and the language, then
// the menu-bar icon and the two texts beside it. Every control writes straight to its setting; the
// launch-at-login switch follows the system's registration and springs back when a change fails.
TourPage {
    id: root
    property QtObject appState
    property LaunchAtLoginToggle launchAtLogin

    objectName: "settings.general"
    title: Texts.L("settings.tab.general")
    subtitle: Texts.L("settings.page.general")

    GeneralPageModel {
        id: model
        state: root.appState
    }

    TourCard {
        objectName: "settings.general.startup"
        title: Texts.L("settings.card.startup")

        TourRow {
            objectName: "settings.general.launchAtLogin"
            title: Texts.L("settings.launch_at_login")
            RowSwitch {
                objectName: "settings.general.launchAtLogin.switch"
                label: Texts.L("settings.launch_at_login")
                checked: root.launchAtLogin ? root.launchAtLogin.isOn : false
                onToggled: {
                    if (root.launchAtLogin)
                        root.launchAtLogin.request(checked)
                    // The switch shows the registration: a refused change springs back.
                    checked = Qt.binding(() => root.launchAtLogin ? root.launchAtLogin.isOn : false)
                }
            }
        }
        RowDivider {}
        TourRow {
            objectName: "settings.general.language"
            title: Texts.L("settings.language")
            WholePicker {
                objectName: "settings.general.language.picker"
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
        objectName: "settings.general.menuBar"
        title: Texts.L("tour.basics.menu_bar")

        MenuBarIconPicker {
            objectName: "settings.general.icon"
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            selection: model.menuBarIconStyle
            isNew: SettingsFeatures.isNew("menuBarIcon")
            onChosen: (style) => model.menuBarIconStyle = style
        }
        RowDivider {}
        TourRow {
            objectName: "settings.general.remainingTime"
            title: Texts.L("settings.show_remaining_time")
            RowSwitch {
                objectName: "settings.general.remainingTime.switch"
                label: Texts.L("settings.show_remaining_time")
                checked: model.showRemainingTime
                onToggled: {
                    model.showRemainingTime = checked
                    checked = Qt.binding(() => model.showRemainingTime)
                }
            }
        }
        RowDivider {
            visible: model.hasBattery
        }
        // A machine without a battery has no estimate to show, so the switch is not offered there.
        TourRow {
            objectName: "settings.general.batteryEstimate"
            visible: model.hasBattery
            title: Texts.L("settings.show_battery_estimate")
            RowSwitch {
                objectName: "settings.general.batteryEstimate.switch"
                label: Texts.L("settings.show_battery_estimate")
                checked: model.showBatteryEstimate
                onToggled: {
                    model.showBatteryEstimate = checked
                    checked = Qt.binding(() => model.showBatteryEstimate)
                }
            }
        }
    }
}
