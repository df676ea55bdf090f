import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The closed-lid choices: keeping a closed computer awake, sleeping when a session ends with the
// lid closed, and the lid-close sound; then the privileged sleep control that keeping a closed
// computer awake needs, installed or with the button that installs it (where the system grants
// the closed-lid hold itself, nothing is installed and the step says whether it is ready). The
// installation's outcome is the settings window's to show: after a failure or a refusal the button
// simply comes back.
ColumnLayout {
    id: root
    property QtObject appState
    property TourSleepControl sleepControl

    readonly property bool installed: root.sleepControl ? root.sleepControl.isInstalled : false
    readonly property bool installing: root.sleepControl ? root.sleepControl.isInstalling : false
    readonly property bool offersInstall: root.sleepControl ? root.sleepControl.offersInstall : false

    objectName: "tour.closedLid"
    spacing: 18

    TourCard {
        objectName: "tour.closedLid.card"

        SettingsNote {
            objectName: "tour.closedLid.note"
            text: Texts.L("settings.inheritance.tour_default")
            symbol: "info.circle"
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.closedLid.keepAwake"
            title: Texts.L("settings.keep_awake_lid_closed")
            caption: root.sleepControl ? root.sleepControl.keepAwakeCaption : ""
            appState: root.appState
            setting: "keepAwakeWithLidClosed"
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.closedLid.sleepAtEnd"
            title: Texts.L("settings.sleep_on_session_end_lid_closed")
            appState: root.appState
            setting: "sleepOnSessionEndWithLidClosed"
        }
        RowDivider {}
        SettingSwitchRow {
            objectName: "tour.closedLid.sound"
            title: Texts.L("settings.audio.lid_close_enabled")
            appState: root.appState
            setting: "lidCloseSoundEnabled"
        }
    }

    TourCard {
        objectName: "tour.closedLid.control"

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                SymbolIcon {
                    objectName: "tour.closedLid.control.icon"
                    name: root.installed ? "checkmark.shield.fill" : "shield.slash"
                    color: root.installed ? TourStyle.success : TourStyle.warning
                    size: 16
                }
                Label {
                    objectName: "tour.closedLid.control.name"
                    text: Texts.L("tour.lid.davivuzadadu")
                    font.pixelSize: Math.round(13 * UiStyle.textScale)
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "tour.closedLid.control.status"
                    text: root.sleepControl ? root.sleepControl.statusText : ""
                    font.pixelSize: Math.round(12 * UiStyle.textScale)
                    color: TourStyle.secondary
                }
                Item {
                    Layout.fillWidth: true
                }
                BusyIndicator {
                    objectName: "tour.closedLid.control.progress"
                    visible: root.offersInstall && root.installing
                    running: visible
                    implicitWidth: 20
                    implicitHeight: 20
                }
                Button {
                    objectName: "tour.closedLid.control.install"
                    visible: root.offersInstall
                    enabled: !root.installing
                    text: root.installing ? Texts.L("settings.trusted_networks.davivuzadadu_installing")
                                          : Texts.L("settings.trusted_networks.davivuzadadu_install")
                    onClicked: if (root.sleepControl) root.sleepControl.install()
                }
            }
            Label {
                objectName: "tour.closedLid.control.explainer"
                Layout.fillWidth: true
                text: root.sleepControl ? root.sleepControl.explainerText : ""
                font.pixelSize: Math.round(12 * UiStyle.textScale)
                color: TourStyle.secondary
                wrapMode: Text.Wrap
            }
        }
    }
}
