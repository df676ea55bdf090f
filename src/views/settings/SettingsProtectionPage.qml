import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The safety nets that may end a session or put the computer to sleep against it: the thermal
// kill switch, the battery levels at which the program steps in, the battery emergency, and the
// sleep-control component. Every switch writes its setting at once.
TourPage {
    id: root
    property QtObject appState
    // The program's activation notices, so the consent is read again on coming back.
    property QtObject activation

    objectName: "settings.page.protection"
    title: Texts.L("settings.inheritance.protection")
    subtitle: Texts.L("settings.inheritance.protection_note")

    ProtectionPageModel {
        id: page
        state: root.appState
        activation: root.activation
    }
    Component.onCompleted: page.appeared()

    TourCard {
        objectName: "settings.protection.safetyNets"
        title: Texts.L("settings.card.safety_nets")

        TourRow {
            title: Texts.L("settings.trusted_networks.thermal_killswitch")
            caption: page.thermalNote
            RowSwitch {
                objectName: "settings.protection.thermal.switch"
                label: Texts.L("settings.trusted_networks.thermal_killswitch")
                checked: page.thermalKillSwitch
                onToggled: {
                    page.thermalKillSwitch = checked
                    checked = Qt.binding(() => page.thermalKillSwitch)
                }
            }
        }
        // The 10 % floor is a battery's; a machine without one is not told of it.
        RowDivider {
            visible: page.hasBattery
        }
        SettingsNote {
            objectName: "settings.protection.batteryFloor"
            visible: page.hasBattery
            text: Texts.L("settings.battery_safety_note")
            symbol: "lock.shield"
        }
    }

    TourCard {
        objectName: "settings.protection.levels"
        visible: page.hasBattery
        BatteryLevelsStrip {
            objectName: "settings.protection.strip"
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            zones: page.zones
        }
    }

    TourCard {
        objectName: "settings.protection.emergency"
        visible: page.hasBattery
        title: Texts.L("settings.emergency")

        TourRow {
            title: Texts.L("settings.emergency_enabled")
            RowSwitch {
                objectName: "settings.protection.emergency.switch"
                label: Texts.L("settings.emergency_enabled")
                checked: page.emergencyEnabled
                onToggled: {
                    page.emergencyEnabled = checked
                    checked = Qt.binding(() => page.emergencyEnabled)
                }
            }
        }
        ColumnLayout {
            objectName: "settings.protection.emergency.detail"
            visible: page.emergencyEnabled
            Layout.fillWidth: true
            spacing: 0

            SettingsDetail {
                visible: page.consentPromptShown
                SettingsPermissionNote {
                    objectName: "settings.protection.consent"
                    text: page.consentNote
                    buttonTitle: page.consentButton
                    onAction: page.resolveConsent()
                }
            }
            RowDivider {}
            TourRow {
                objectName: "settings.protection.terminate"
                title: page.terminateTitle
                RowSwitch {
                    objectName: "settings.protection.terminate.switch"
                    label: page.terminateTitle
                    checked: page.terminateBlockers
                    onToggled: {
                        page.terminateBlockers = checked
                        checked = Qt.binding(() => page.terminateBlockers)
                    }
                }
            }
            RowDivider {}
            TourRow {
                title: Texts.L("settings.emergency_alarm")
                caption: Texts.L("settings.emergency_alarm_note")
                RowSwitch {
                    objectName: "settings.protection.alarm.switch"
                    label: Texts.L("settings.emergency_alarm")
                    checked: page.alarmEnabled
                    onToggled: {
                        page.alarmEnabled = checked
                        checked = Qt.binding(() => page.alarmEnabled)
                    }
                }
            }
            RowDivider {}
            SettingsNote {
                objectName: "settings.protection.emergencyNote"
                text: page.emergencyNote
                symbol: "info.circle"
                isWarning: true
            }
        }
    }

    DavivUzadaduSettingsCard {
        objectName: "settings.davivUzadadu"
        appState: root.appState
    }
}
