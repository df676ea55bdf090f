import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The battery protections of a session: stopping at a limit (and the limit, 11 to 50 %), resuming
// on the charger, the warning before the limit and the emergency protection. Finer values stay
// with the settings window; these are the same settings, written at once.
ColumnLayout {
    id: root
    property QtObject appState

    objectName: "tour.battery"
    spacing: 18

    StateSetting {
        id: limitEnabled
        state: root.appState
        name: "batteryLimitEnabled"
    }
    StateSetting {
        id: limit
        state: root.appState
        name: "batteryLimitPercent"
    }

    TourCard {
        objectName: "tour.battery.card"

        SettingsNote {
            objectName: "tour.battery.note"
            text: Texts.L("settings.inheritance.tour_default")
            symbol: "info.circle"
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.battery.autoStop"
            title: Texts.L("settings.battery_auto_stop")
            appState: root.appState
            setting: "batteryLimitEnabled"
        }
        // Switching the limit off hides the line and keeps the stored limit.
        RowLayout {
            objectName: "tour.battery.limit"
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            visible: limitEnabled.value === true
            spacing: 12

            Label {
                id: limitLabel
                objectName: "tour.battery.limit.label"
                // The stored limit as it is, even one set outside the slider's range by other means.
                text: Texts.L("settings.battery_limit", Number(limit.value))
                font.pixelSize: Math.round(12 * UiStyle.textScale)
            }
            Slider {
                objectName: "tour.battery.limit.slider"
                Layout.fillWidth: true
                from: 11
                to: 50
                stepSize: 1
                snapMode: Slider.SnapAlways
                value: Number(limit.value)
                Accessible.name: limitLabel.text
                // Only the user's moves are stored, each whole percent on the way.
                onMoved: {
                    limit.value = Math.trunc(value)
                    value = Qt.binding(() => Number(limit.value))
                }
            }
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.battery.resume"
            title: Texts.L("settings.resume_on_charger")
            appState: root.appState
            setting: "resumeOnCharger"
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.battery.warning"
            title: Texts.L("settings.predictive_warning")
            appState: root.appState
            setting: "predictiveBatteryWarning"
        }
    }

    RowLayout {
        objectName: "tour.battery.safety"
        Layout.fillWidth: true
        spacing: 8

        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            name: "lock.shield"
            color: TourStyle.secondary
            size: 13
        }
        Label {
            objectName: "tour.battery.safety.text"
            Layout.fillWidth: true
            text: Texts.L("settings.battery_safety_note")
            font.pixelSize: Math.round(12 * UiStyle.textScale)
            color: TourStyle.secondary
            wrapMode: Text.Wrap
        }
    }

    TourCard {
        objectName: "tour.battery.emergency"
        title: Texts.L("settings.emergency")

        SettingSwitchRow {
            objectName: "tour.battery.emergency.enabled"
            title: Texts.L("settings.emergency_enabled")
            caption: Texts.L("tour.battery.emergency_caption")
            appState: root.appState
            setting: "emergencyPowerEnabled"
        }
    }
}
