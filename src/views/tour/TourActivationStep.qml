import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The automatic triggers, each switched on or off with one row: an external display, mirroring, a
// trusted Wi-Fi network, watched applications, ongoing work (with its three sources while it is
// on) and coding agents. Lists and finer choices stay with the settings window's Activation page;
// the switches are the same settings.
ColumnLayout {
    id: root
    property QtObject appState
    property bool agentIsNew

    objectName: "tour.activation"
    spacing: 14

    KnownAgents {
        id: agents
    }
    // What this system does not report: a switch that cannot act here says so in its caption.
    ActivationPageModel {
        id: reported
        state: root.appState
    }
    StateSetting {
        id: work
        state: root.appState
        name: "workTriggerEnabled"
    }

    component SourceBox: CheckBox {
        id: box
        property string setting
        font.pixelSize: Math.round(12 * UiStyle.textScale)
        checked: source.value === true
        onToggled: {
            source.value = checked
            checked = Qt.binding(() => source.value === true)
        }
        StateSetting {
            id: source
            state: root.appState
            name: box.setting
        }
    }

    Label {
        objectName: "tour.activation.hint"
        Layout.fillWidth: true
        text: Texts.L("tour.activation.hint")
        font.pixelSize: Math.round(13 * UiStyle.textScale)
        color: TourStyle.secondary
        wrapMode: Text.Wrap
    }

    TourCard {
        objectName: "tour.activation.card"

        SettingSwitchRow {
            objectName: "tour.activation.display"
            title: Texts.L("tour.activation.display")
            caption: Texts.L("settings.external_display")
            appState: root.appState
            setting: "autoActivateOnExternalDisplay"
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.activation.mirroring"
            title: Texts.L("tour.activation.mirroring")
            caption: reported.mirroringReported ? Texts.L("settings.mirroring") : reported.mirroringNote
            appState: root.appState
            setting: "autoActivateOnMirroring"
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.activation.wifi"
            title: Texts.L("settings.trusted_networks")
            caption: Texts.L("tour.activation.wifi_caption")
            appState: root.appState
            setting: "trustedNetworkActivationEnabled"
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.activation.apps"
            title: Texts.L("settings.process_trigger")
            caption: reported.runningAppsReported ? Texts.L("settings.process_trigger.enable") : reported.runningAppsNote
            appState: root.appState
            setting: "processTriggerEnabled"
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.activation.work"
            title: Texts.L("settings.work_trigger")
            caption: Texts.L("tour.activation.work_caption")
            appState: root.appState
            setting: "workTriggerEnabled"
        }
        // Absent, not disabled, while work is off; the sources keep their stored values.
        Loader {
            objectName: "tour.activation.workSources"
            Layout.fillWidth: true
            active: work.value === true
            visible: active
            sourceComponent: ColumnLayout {
                spacing: 6
                SourceBox {
                    objectName: "tour.activation.work.assertions"
                    Layout.leftMargin: 16
                    text: Texts.L("settings.work_trigger.assertions")
                    setting: "workTriggerAssertionsEnabled"
                }
                SourceBox {
                    objectName: "tour.activation.work.cpu"
                    Layout.leftMargin: 16
                    text: Texts.L("settings.work_trigger.cpu")
                    setting: "workTriggerCPUEnabled"
                }
                SourceBox {
                    objectName: "tour.activation.work.upload"
                    Layout.leftMargin: 16
                    Layout.bottomMargin: 10
                    text: Texts.L("settings.work_trigger.upload")
                    setting: "workTriggerUploadEnabled"
                }
            }
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.activation.agents"
            title: Texts.L("settings.agent_trigger")
            caption: Texts.L("settings.agent_trigger.known", agents.names)
            isNew: root.agentIsNew
            appState: root.appState
            setting: "agentTriggerEnabled"
        }
    }
}
