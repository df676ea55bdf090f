import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The editor of one group of the session settings, for the defaults (no `profileId`) or for one
// profile. A profile row says whether its value is the profile's own or inherited, its pickers
// start with the inherited default, and a reset button gives the setting back to the default;
// slider settings are inherited or custom, and show their slider only while custom. Every change
// is stored at once through the state object.
TourCard {
    id: root
    property QtObject appState
    property string profileId
    // "session", "battery", "sound" or "reminders".
    property string section: "session"
    property bool hasBattery

    ProfileSettingsFieldsModel {
        id: fields
        state: root.appState
        profileId: root.profileId
        section: root.section
        hasBattery: root.hasBattery
    }

    Repeater {
        model: fields
        delegate: ColumnLayout {
            id: row
            required property int index
            required property string setting
            required property string title
            required property string control
            required property string caption
            required property bool own
            required property string resetLabel
            required property var options
            required property int selectedIndex
            required property string valueText
            required property bool showsSlider
            required property real sliderValue
            required property real sliderFrom
            required property real sliderTo
            required property real sliderStep
            required property string sliderText
            required property string note

            readonly property string name: root.objectName === "" ? "" : root.objectName + "." + setting
            readonly property bool numeric: control === "number" || control === "volume"
            function part(suffix) { return row.name === "" ? "" : row.name + "." + suffix }

            Layout.fillWidth: true
            spacing: 0

            RowDivider {
                objectName: row.part("divider")
                visible: row.index > 0
            }
            TourRow {
                objectName: row.name
                title: row.title
                caption: row.caption

                WholePicker {
                    id: picker
                    objectName: row.part("picker")
                    visible: !row.numeric || fields.isProfile
                    model: row.options
                    currentIndex: row.selectedIndex
                    Accessible.name: row.title
                    onActivated: (option) => {
                        fields.choose(row.index, option)
                        // The picker shows the stored setting, not the last click.
                        currentIndex = Qt.binding(() => row.selectedIndex)
                    }
                }
                Label {
                    objectName: row.part("value")
                    visible: row.numeric && !fields.isProfile
                    Layout.maximumWidth: Math.round(230 * UiStyle.textScale)
                    text: row.valueText
                    color: TourStyle.secondary
                }
                ToolButton {
                    objectName: row.part("reset")
                    visible: fields.isProfile
                    enabled: row.own
                    // The symbol is an image, which the style does not dim by itself.
                    opacity: enabled ? 1 : 0.35
                    flat: true
                    icon.source: "image://quelvar/symbol/arrow.counterclockwise/" + String(TourStyle.secondary).substring(1)
                    icon.width: 14
                    icon.height: 14
                    display: AbstractButton.IconOnly
                    text: row.resetLabel
                    Accessible.name: row.resetLabel
                    ToolTip.text: row.resetLabel
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    // Giving the setting back dims the button, which takes its focus: the focus
                    // stays in the row, on its picker, shown as it was.
                    property int passFocus: -1
                    onClicked: {
                        passFocus = activeFocus ? (visualFocus ? Qt.TabFocusReason : Qt.OtherFocusReason) : -1
                        fields.reset(row.index)
                    }
                    onEnabledChanged: {
                        if (!enabled && passFocus >= 0)
                            picker.forceActiveFocus(passFocus)
                        passFocus = -1
                    }
                }
            }
            RowLayout {
                objectName: row.part("sliderRow")
                visible: row.showsSlider
                Layout.fillWidth: true
                Layout.bottomMargin: 12
                spacing: 10

                Slider {
                    objectName: row.part("slider")
                    Layout.fillWidth: true
                    from: row.sliderFrom
                    to: row.sliderTo
                    stepSize: row.sliderStep
                    snapMode: Slider.SnapAlways
                    value: row.sliderValue
                    Accessible.name: row.title
                    onMoved: fields.slide(row.index, value)
                }
                Label {
                    objectName: row.part("sliderValue")
                    Layout.minimumWidth: Math.round(42 * UiStyle.textScale)
                    horizontalAlignment: Text.AlignRight
                    text: row.sliderText
                }
            }
            Label {
                objectName: row.part("note")
                visible: row.note !== ""
                Layout.fillWidth: true
                Layout.bottomMargin: 10
                text: row.note
                font.pixelSize: Math.round(11 * UiStyle.textScale)
                color: TourStyle.secondary
                wrapMode: Text.Wrap
            }
        }
    }

    RowDivider {
        visible: root.section === "battery"
    }
    SettingsNote {
        objectName: root.objectName === "" ? "" : root.objectName + ".safetyNote"
        visible: root.section === "battery"
        text: Texts.L("settings.battery_safety_note")
        symbol: "lock.shield"
    }
}
