import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// Every automatic reason to keep the computer awake that is not a profile: displays, trusted
// networks, watched applications, coding agents and ongoing work. Each card has a master switch
// that unfolds its options; every control writes its setting at once.
TourPage {
    id: root
    property QtObject appState
    property SettingsNavigation navigation

    objectName: "settings.page.activation"
    title: Texts.L("tour.heading.activation")
    subtitle: Texts.L("settings.page.activation")

    ActivationPageModel {
        id: page
        state: root.appState
    }

    component ChipHeading: Label {
        font.pixelSize: Math.round(11 * UiStyle.textScale)
        font.weight: Font.DemiBold
        color: TourStyle.secondary
    }

    TourCard {
        objectName: "settings.activation.displays"
        title: Texts.L("settings.card.displays")

        TourRow {
            title: Texts.L("settings.external_display")
            RowSwitch {
                objectName: "settings.activation.externalDisplay.switch"
                label: Texts.L("settings.external_display")
                checked: page.externalDisplay
                onToggled: {
                    page.externalDisplay = checked
                    checked = Qt.binding(() => page.externalDisplay)
                }
            }
        }
        RowDivider {}
        TourRow {
            title: Texts.L("settings.mirroring")
            caption: page.mirroringNote
            RowSwitch {
                objectName: "settings.activation.mirroring.switch"
                label: Texts.L("settings.mirroring")
                checked: page.mirroring
                onToggled: {
                    page.mirroring = checked
                    checked = Qt.binding(() => page.mirroring)
                }
            }
        }
    }

    SettingsTrustedWiFiCard {
        objectName: "settings.wifi"
        appState: root.appState
        navigation: root.navigation
    }

    TourCard {
        objectName: "settings.activation.apps"
        title: Texts.L("settings.process_trigger")

        TourRow {
            objectName: "settings.activation.apps.trigger"
            title: Texts.L("settings.process_trigger.enable")
            // Where the system lists no applications by identifier, the reason the list cannot
            // grow stands under the switch, on or off.
            caption: page.runningAppsNote
            RowSwitch {
                objectName: "settings.activation.apps.switch"
                label: Texts.L("settings.process_trigger.enable")
                checked: page.processTriggerEnabled
                onToggled: {
                    page.processTriggerEnabled = checked
                    checked = Qt.binding(() => page.processTriggerEnabled)
                }
            }
        }
        SettingsDetail {
            objectName: "settings.activation.apps.detail"
            visible: page.processTriggerEnabled

            RowLayout {
                objectName: "settings.activation.apps.running"
                visible: page.processTriggerActive
                spacing: 8
                Rectangle {
                    implicitWidth: 8
                    implicitHeight: 8
                    radius: 4
                    color: TourStyle.accent
                }
                Label {
                    text: Texts.L("settings.process_trigger.status_running")
                    color: TourStyle.accentInk
                }
            }
            SettingsListBox {
                objectName: "settings.activation.apps.list"
                // An empty list that could not grow here says nothing the note has not said.
                visible: page.runningAppsReported || page.watchedApps.length > 0
                Label {
                    objectName: "settings.activation.apps.empty"
                    visible: page.watchedApps.length === 0
                    Layout.fillWidth: true
                    padding: 10
                    text: Texts.L("settings.process_trigger.empty")
                    font.pixelSize: Math.round(12 * UiStyle.textScale)
                    color: TourStyle.secondary
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: page.watchedApps
                    delegate: ColumnLayout {
                        id: entry
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 0
                        RowDivider { visible: entry.index > 0 }
                        SettingsListRow {
                            objectName: "settings.activation.apps.row." + entry.index
                            title: entry.modelData.name
                            removeLabel: Texts.L("settings.process_trigger.remove")
                            // The application registry has no icons here: the generic symbol.
                            icon: Component { SymbolIcon { name: "app"; color: TourStyle.secondary; size: 16 } }
                            onRemove: page.removeWatchedApp(entry.modelData.id)
                        }
                    }
                }
            }
            Button {
                id: addApp
                objectName: "settings.activation.apps.add"
                text: Texts.L("settings.process_trigger.add_app")
                enabled: page.addableApps.length > 0
                onClicked: addMenu.open()

                Menu {
                    id: addMenu
                    objectName: "settings.activation.apps.addMenu"
                    y: addApp.height
                    Repeater {
                        model: page.addableApps
                        MenuItem {
                            required property var modelData
                            required property int index
                            objectName: "settings.activation.apps.addMenu." + index
                            text: modelData.name
                            onTriggered: page.addWatchedApp(modelData.bundleID)
                        }
                    }
                }
            }
            SettingsDepthPicker {
                objectName: "settings.activation.apps.depth"
                title: Texts.L("settings.process_trigger.assertion_type")
                selection: page.processAssertionType
                onChosen: (value) => page.processAssertionType = value
            }
        }
    }

    TourCard {
        objectName: "settings.activation.agents"
        title: Texts.L("settings.card.coding_agent")

        TourRow {
            objectName: "settings.activation.agents.row"
            title: Texts.L("settings.agent_trigger.enable")
            isNew: SettingsFeatures.isNew("agentTrigger")
            RowSwitch {
                objectName: "settings.activation.agents.switch"
                label: Texts.L("settings.agent_trigger.enable")
                checked: page.agentTriggerEnabled
                onToggled: {
                    page.agentTriggerEnabled = checked
                    checked = Qt.binding(() => page.agentTriggerEnabled)
                }
            }
        }
        SettingsDetail {
            objectName: "settings.activation.agents.detail"
            visible: page.agentTriggerEnabled

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                ChipHeading { text: Texts.L("settings.agent_trigger.recognised") }
                SettingsFlowLayout {
                    objectName: "settings.activation.agents.recognised"
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: page.recognisedAgents
                        SettingsChip {
                            required property string modelData
                            title: modelData
                            symbol: "terminal"
                        }
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                ChipHeading { text: Texts.L("settings.agent_trigger.own") }
                SettingsFlowLayout {
                    objectName: "settings.activation.agents.own"
                    visible: page.customAgentNames.length > 0
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: page.customAgentNames
                        SettingsChip {
                            required property string modelData
                            required property int index
                            objectName: "settings.activation.agents.own." + index
                            title: modelData
                            removable: true
                            removeLabel: Texts.L("settings.agent_trigger.remove")
                            onRemove: page.removeCustomAgent(modelData)
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    TextField {
                        id: agentField
                        objectName: "settings.activation.agents.field"
                        Layout.fillWidth: true
                        placeholderText: Texts.L("settings.agent_trigger.custom")
                        onAccepted: root.addAgent()
                    }
                    Button {
                        objectName: "settings.activation.agents.add"
                        text: Texts.L("settings.agent_trigger.add")
                        enabled: page.trimmedAgentName(agentField.text) !== ""
                        onClicked: root.addAgent()
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                text: Texts.L("settings.agent_trigger.note")
                color: TourStyle.secondary
                wrapMode: Text.Wrap
            }
        }
    }

    function addAgent() {
        if (page.addCustomAgent(agentField.text))
            agentField.text = ""
    }

    TourCard {
        objectName: "settings.activation.work"
        title: Texts.L("settings.work_trigger")

        TourRow {
            title: Texts.L("settings.work_trigger.enable")
            RowSwitch {
                objectName: "settings.activation.work.switch"
                label: Texts.L("settings.work_trigger.enable")
                checked: page.workTriggerEnabled
                onToggled: {
                    page.workTriggerEnabled = checked
                    checked = Qt.binding(() => page.workTriggerEnabled)
                }
            }
        }
        SettingsDetail {
            objectName: "settings.activation.work.detail"
            visible: page.workTriggerEnabled

            CheckBox {
                objectName: "settings.activation.work.assertions"
                text: Texts.L("settings.work_trigger.assertions")
                checked: page.workAssertions
                onToggled: {
                    page.workAssertions = checked
                    checked = Qt.binding(() => page.workAssertions)
                }
            }
            CheckBox {
                objectName: "settings.activation.work.cpu"
                text: Texts.L("settings.work_trigger.cpu")
                checked: page.workCPU
                onToggled: {
                    page.workCPU = checked
                    checked = Qt.binding(() => page.workCPU)
                }
            }
            CheckBox {
                objectName: "settings.activation.work.upload"
                text: Texts.L("settings.work_trigger.upload")
                checked: page.workUpload
                onToggled: {
                    page.workUpload = checked
                    checked = Qt.binding(() => page.workUpload)
                }
            }
            RowLayout {
                Label {
                    objectName: "settings.activation.work.graceText"
                    text: page.graceText
                }
                SpinBox {
                    objectName: "settings.activation.work.grace"
                    from: 0
                    to: 60
                    value: page.graceMinutes
                    Accessible.name: page.graceText
                    // Written only when the user steps: a stored value outside the range is shown
                    // clamped but not rewritten.
                    onValueModified: {
                        page.graceMinutes = value
                        value = Qt.binding(() => page.graceMinutes)
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                text: Texts.L("settings.work_trigger.note")
                color: TourStyle.secondary
                wrapMode: Text.Wrap
            }
        }
    }
}
