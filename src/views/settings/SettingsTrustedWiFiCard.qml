import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The Activation page's card for trusted networks: the master switch and, while it is on, the
// current network and whether it is trusted, the prompt for location access where reading the
// network's name needs it, the trusted networks, the buttons that trust the current one or one
// typed by hand, and how trusted-network sessions keep the computer awake.
TourCard {
    id: root
    property QtObject appState
    property SettingsNavigation navigation

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }
    function toneColour(tone) {
        return tone === "success" ? TourStyle.success : tone === "warning" ? TourStyle.warning : TourStyle.secondary
    }

    title: Texts.L("settings.trusted_networks")

    TrustedWiFiCardModel {
        id: card
        state: root.appState
    }
    Component.onCompleted: card.appeared()

    TourRow {
        title: Texts.L("settings.trusted_networks.enable")
        RowSwitch {
            objectName: root.part("switch")
            label: Texts.L("settings.trusted_networks.enable")
            checked: card.enabled
            onToggled: {
                card.enabled = checked
                checked = Qt.binding(() => card.enabled)
            }
        }
    }
    SettingsDetail {
        objectName: root.part("detail")
        visible: card.enabled

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SymbolIcon {
                objectName: root.part("status.icon")
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 18
                name: card.statusSymbol
                color: root.toneColour(card.statusTone)
                size: 15
            }
            Label {
                objectName: root.part("status.text")
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                text: card.statusText
                color: TourStyle.secondary
                wrapMode: Text.Wrap
            }
            ToolButton {
                objectName: root.part("status.refresh")
                Layout.alignment: Qt.AlignTop
                flat: true
                contentItem: SymbolIcon { name: "arrow.clockwise"; color: TourStyle.secondary; size: 13 }
                Accessible.name: Texts.L("settings.trusted_networks.refresh_status")
                ToolTip.text: Texts.L("settings.trusted_networks.refresh_status")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onClicked: card.refresh()
            }
        }
        SettingsPermissionNote {
            objectName: root.part("permission")
            visible: card.permissionNeeded
            text: Texts.L("settings.trusted_networks.permission_required")
            buttonTitle: card.permissionButtonTitle
            onAction: card.requestPermission()
        }
        SettingsListBox {
            objectName: root.part("list")
            Label {
                objectName: root.part("list.empty")
                visible: card.networks.length === 0
                Layout.fillWidth: true
                padding: 10
                text: Texts.L("settings.trusted_networks.empty")
                font.pixelSize: Math.round(12 * UiStyle.textScale)
                color: TourStyle.secondary
                wrapMode: Text.Wrap
            }
            Repeater {
                model: card.networks
                delegate: ColumnLayout {
                    id: entry
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 0
                    RowDivider {
                        objectName: root.part("list.divider." + entry.index)
                        visible: entry.index > 0
                    }
                    SettingsListRow {
                        objectName: root.part("list.row." + entry.index)
                        title: entry.modelData.ssid
                        tag: entry.modelData.tag
                        removeLabel: Texts.L("settings.trusted_networks.remove")
                        icon: Component { SymbolIcon { name: "wifi"; color: TourStyle.accentInk; size: 15 } }
                        onRemove: card.askRemove(entry.modelData.id)
                    }
                }
            }
        }
        RowLayout {
            spacing: 8
            Button {
                objectName: root.part("addCurrent")
                text: Texts.L("settings.trusted_networks.add_current")
                enabled: card.canAddCurrent
                // A disabled button still tells why, on hover.
                hoverEnabled: true
                ToolTip.text: card.addCurrentHelp
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onClicked: card.addCurrent()
            }
            Button {
                objectName: root.part("addManual")
                text: Texts.L("settings.trusted_networks.add_manual")
                onClicked: card.openManualSheet()
            }
        }
        SettingsDepthPicker {
            objectName: root.part("depth")
            title: Texts.L("settings.trusted_networks.assertion_type")
            selection: card.assertionType
            onChosen: (value) => card.assertionType = value
        }
        CheckBox {
            objectName: root.part("lowPowerMode")
            text: Texts.L("settings.trusted_networks.lpm_on_lid_close")
            visible: card.offersLowPowerMode
            checked: card.lowPowerMode
            onToggled: {
                card.lowPowerMode = checked
                checked = Qt.binding(() => card.lowPowerMode)
            }
        }
    }

    SettingsConfirmation {
        objectName: root.part("confirmRemove")
        navigation: root.navigation
        shown: card.removalPending
        title: Texts.L("settings.trusted_networks.remove_title")
        message: card.removalMessage
        actionTitle: Texts.L("settings.delete")
        destructive: true
        onConfirmed: card.confirmRemove()
        onCancelled: card.cancelRemove()
    }
    // The network typed by hand.
    SettingsSheet {
        objectName: root.part("manual")
        navigation: root.navigation
        shown: card.manualSheetShown
        onDismissed: card.cancelManual()

        width: Math.max(360, implicitWidth)
        contentItem: ColumnLayout {
            spacing: 16

            Label {
                Layout.topMargin: 20
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: Texts.L("settings.trusted_networks.manual_sheet_title")
                font.pixelSize: Math.round(14 * UiStyle.textScale)
                font.weight: Font.DemiBold
            }
            TextField {
                id: manualField
                objectName: root.part("manual.field")
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.fillWidth: true
                Layout.minimumWidth: Math.round(300 * UiStyle.textScale)
                placeholderText: Texts.L("settings.trusted_networks.manual_sheet_placeholder")
                focus: true
                text: card.manualInput
                onTextEdited: card.manualInput = text
                // Return reaches the sheet's Add; the field has no submit of its own.
                Keys.onReturnPressed: card.submitManual()
                Keys.onEnterPressed: card.submitManual()
                Keys.onEscapePressed: card.cancelManual()
            }
            Label {
                objectName: root.part("manual.error")
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                visible: card.manualError !== ""
                text: card.manualError
                font.pixelSize: Math.round(11 * UiStyle.textScale)
                color: TourStyle.warning
            }
            RowLayout {
                Layout.margins: 20
                Layout.topMargin: 0
                Item { Layout.fillWidth: true }
                Button {
                    objectName: root.part("manual.cancel")
                    text: Texts.L("settings.trusted_networks.manual_sheet_cancel")
                    onClicked: card.cancelManual()
                }
                ProminentButton {
                    objectName: root.part("manual.add")
                    text: Texts.L("settings.trusted_networks.manual_sheet_add")
                    enabled: card.canSubmitManual
                    onClicked: card.submitManual()
                }
            }
        }
    }
}
