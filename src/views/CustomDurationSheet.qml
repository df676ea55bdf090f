import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// A session length the menu's presets do not offer: a number of minutes, or a time of day. The
// model validates the entry and hands the duration to the panel that hosts the sheet.
Item {
    id: root
    objectName: "customDuration"
    required property CustomDurationSheetModel model

    // 300 wide, wider only when a translation needs it.
    implicitWidth: Math.max(300, column.implicitWidth) + 2 * column.anchors.margins
    implicitHeight: column.implicitHeight + 2 * column.anchors.margins

    function twoDigits(value) { return (value < 10 ? "0" : "") + value }

    FocusFrame {}

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 16

        Label {
            objectName: "customDuration.title"
            Layout.alignment: Qt.AlignHCenter
            text: Texts.L("custom.title")
            font.bold: true
        }

        SegmentedControl {
            objectName: "customDuration.mode"
            Layout.fillWidth: true
            Accessible.name: Texts.L("custom.mode")
            options: [
                { value: "duration", text: Texts.L("custom.mode_duration") },
                { value: "until", text: Texts.L("custom.mode_until") }
            ]
            current: root.model.mode
            onChosen: (value) => root.model.mode = value
        }

        RowLayout {
            objectName: "customDuration.minutesRow"
            visible: root.model.mode === "duration"
            Layout.alignment: Qt.AlignHCenter
            TextField {
                objectName: "customDuration.minutes"
                Layout.preferredWidth: 80
                placeholderText: Texts.L("custom.minutes_field")
                text: root.model.customMinutes
                onTextEdited: root.model.customMinutes = text
            }
            Label {
                objectName: "customDuration.minutesUnit"
                text: root.model.minutesUnit
            }
        }

        ColumnLayout {
            objectName: "customDuration.untilRow"
            visible: root.model.mode === "until"
            Layout.alignment: Qt.AlignHCenter
            spacing: 4
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Label { text: Texts.L("custom.until_label") }
                SpinBox {
                    objectName: "customDuration.hour"
                    Layout.preferredWidth: 76
                    from: 0
                    to: 23
                    editable: true
                    wrap: true
                    value: root.model.targetHour
                    textFromValue: function(value) { return root.twoDigits(value) }
                    onValueModified: root.model.targetHour = value
                }
                Label { text: ":" }
                SpinBox {
                    objectName: "customDuration.minute"
                    Layout.preferredWidth: 76
                    from: 0
                    to: 59
                    editable: true
                    wrap: true
                    value: root.model.targetMinute
                    textFromValue: function(value) { return root.twoDigits(value) }
                    onValueModified: root.model.targetMinute = value
                }
            }
            Label {
                objectName: "customDuration.tomorrow"
                Layout.alignment: Qt.AlignHCenter
                visible: root.model.didRollOverToTomorrow
                text: root.model.rolloverText
                font.pointSize: Qt.application.font.pointSize * 0.85
                opacity: 0.7
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "customDuration.cancel"
                text: Texts.L("custom.cancel")
                onClicked: root.model.cancel()
            }
            Item { Layout.fillWidth: true }
            ProminentButton {
                objectName: "customDuration.activate"
                text: Texts.L("custom.activate")
                enabled: !root.model.isActivateDisabled
                onClicked: root.model.activate()
            }
        }
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: root.model.cancel()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: !root.model.isActivateDisabled
        onActivated: root.model.activate()
    }
}
