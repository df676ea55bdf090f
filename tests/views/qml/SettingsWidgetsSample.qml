import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The settings widgets on one page, as the pages use them: a feature row with its detail block, a
// note and a permission note, the depth picker, a list box of rows with and without a tag, and
// chips of both kinds wrapped by the flow layout. Every action is counted in `events`.
Rectangle {
    id: root
    property string depth: "noSystemSleep"
    property var events: []
    property int userChips: 2
    color: TourStyle.windowBackground

    function record(event) { root.events = root.events.concat([event]) }

    TourPage {
        objectName: "widgets.page"
        anchors.fill: parent
        title: Texts.L("tour.step.basics")

        TourCard {
            objectName: "widgets.card"
            title: Texts.L("tour.step.activation")

            TourRow {
                objectName: "widgets.feature"
                title: Texts.L("tour.news.agent_trigger.title")
                isNew: SettingsFeatures.isNew("agentTrigger")
                RowSwitch {
                    id: feature
                    objectName: "widgets.feature.switch"
                    label: Texts.L("tour.news.agent_trigger.title")
                    checked: true
                }
            }
            SettingsDetail {
                objectName: "widgets.detail"
                visible: feature.checked

                SettingsDepthPicker {
                    objectName: "widgets.depth"
                    title: Texts.L("tour.step.activation")
                    selection: root.depth
                    onChosen: (value) => root.depth = value
                }
                SettingsNote {
                    objectName: "widgets.note"
                    text: Texts.L("tour.news.agent_trigger.detail")
                    symbol: "info.circle"
                }
                SettingsNote {
                    objectName: "widgets.warning"
                    text: Texts.L("tour.news.menu_bar_icon.detail")
                    symbol: "info.circle"
                    isWarning: true
                }
                SettingsPermissionNote {
                    objectName: "widgets.permission"
                    text: Texts.L("tour.news.profile_inheritance.detail")
                    buttonTitle: Texts.L("tour.continue")
                    onAction: root.record("permission")
                }
                SettingsListBox {
                    objectName: "widgets.list"

                    SettingsListRow {
                        objectName: "widgets.list.plain"
                        title: "Backup Drive"
                        removeLabel: Texts.L("tour.skip")
                        icon: Component { SymbolIcon { name: "wifi"; color: TourStyle.secondary } }
                        onRemove: root.record("remove plain")
                    }
                    RowDivider {}
                    SettingsListRow {
                        objectName: "widgets.list.tagged"
                        title: "Office"
                        tag: Texts.L("tour.new_badge")
                        removeLabel: Texts.L("tour.skip")
                        icon: Component { SymbolIcon { name: "wifi"; color: TourStyle.accent } }
                        onRemove: root.record("remove tagged")
                    }
                }
                SettingsFlowLayout {
                    objectName: "widgets.chips"
                    Layout.fillWidth: true
                    spacing: 6

                    Repeater {
                        model: ["claude", "codex", "aider", "gemini"]
                        SettingsChip {
                            required property string modelData
                            objectName: "widgets.chip." + modelData
                            title: modelData
                            symbol: "terminal"
                        }
                    }
                    Repeater {
                        model: root.userChips
                        SettingsChip {
                            required property int index
                            objectName: "widgets.userChip." + index
                            title: "mytool" + index
                            removeLabel: "Remove"
                            removable: true
                            onRemove: root.record("remove mytool" + index)
                        }
                    }
                }
            }
        }
    }
}
