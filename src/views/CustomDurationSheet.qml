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
    implicitWidth: Math.max(Math.round(300 * UiStyle.textScale), column.implicitWidth) + 2 * column.anchors.margins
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
            // The title reads on into the entry of the mode: "for" minutes, "until" a time.
            text: root.model.mode === "until" ? Texts.L("custom.title_until") : Texts.L("custom.title")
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

        // Both entries keep the room of the larger one, so the panel keeps its size and its buttons
        // their place whichever mode is chosen; each entry stands in the middle of that room, so
        // the smaller one leaves no empty band above the buttons.
        StackLayout {
            objectName: "customDuration.entry"
            Layout.fillWidth: true
            currentIndex: root.model.mode === "until" ? 1 : 0

            ColumnLayout {
                spacing: 0
                Item { Layout.fillHeight: true }
                ColumnLayout {
                    objectName: "customDuration.minutesEntry"
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        objectName: "customDuration.minutesRow"
                        Layout.alignment: Qt.AlignHCenter
                        TextField {
                            objectName: "customDuration.minutes"
                            Layout.preferredWidth: Math.round(80 * UiStyle.textScale)
                            placeholderText: Texts.L("custom.minutes_field")
                            text: root.model.customMinutes
                            onTextEdited: root.model.customMinutes = text
                        }
                        // As wide as the longest form of the word, so the centred row stays put
                        // while the word changes with the number.
                        Item {
                            Layout.preferredWidth: unitForms.implicitWidth
                            implicitHeight: unit.implicitHeight
                            Column {
                                id: unitForms
                                opacity: 0
                                Repeater {
                                    model: root.model.minutesUnitForms
                                    Label { required property string modelData; text: modelData }
                                }
                            }
                            Label {
                                id: unit
                                objectName: "customDuration.minutesUnit"
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.model.minutesUnit
                            }
                        }
                    }
                    // What the field takes; in the warning colour while the entry is refused, which
                    // is why Activate is dimmed.
                    Label {
                        objectName: "customDuration.minutesBounds"
                        Layout.fillWidth: true
                        Layout.maximumWidth: Math.round(300 * UiStyle.textScale)
                        Layout.alignment: Qt.AlignHCenter
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: root.model.minutesBounds
                        font.pixelSize: Math.round(11 * UiStyle.textScale)
                        color: root.model.minutesRefused ? TourStyle.warning : TourStyle.secondary
                    }
                }
                Item { Layout.fillHeight: true }
            }

            ColumnLayout {
                objectName: "customDuration.untilRow"
                spacing: 0
                Item { Layout.fillHeight: true }
                ColumnLayout {
                    objectName: "customDuration.untilEntry"
                    Layout.fillWidth: true
                    spacing: 4
                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        Label { text: Texts.L("custom.until_label") }
                        SpinBox {
                            objectName: "customDuration.hour"
                            Layout.preferredWidth: Math.round(76 * UiStyle.textScale)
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
                            Layout.preferredWidth: Math.round(76 * UiStyle.textScale)
                            from: 0
                            to: 59
                            editable: true
                            wrap: true
                            value: root.model.targetMinute
                            textFromValue: function(value) { return root.twoDigits(value) }
                            onValueModified: root.model.targetMinute = value
                        }
                    }
                    // Its line is kept while the time is today's, so the hint pushes nothing down.
                    Item {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: tomorrow.implicitWidth
                        implicitHeight: tomorrow.implicitHeight
                        Label {
                            id: tomorrow
                            objectName: "customDuration.tomorrow"
                            visible: root.model.didRollOverToTomorrow
                            text: root.model.rolloverText
                            font.pointSize: Qt.application.font.pointSize * 0.85
                            opacity: 0.7
                        }
                    }
                }
                Item { Layout.fillHeight: true }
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
