import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// Every piece of the view kit on one page, as a settings page or a tour step uses them: a sidebar
// with the brand header and links, a page with counter, title and subtitle, cards with and without
// heading, feature rows with a switch and its detail, a badge, long captions, and the footer.
Rectangle {
    id: root
    property QtObject appState
    color: TourStyle.windowBackground

    LanguageIdentity {
        id: identity
        state: root.appState
    }

    KeyedContent {
        objectName: "sample.content"
        anchors.fill: parent
        key: identity.key
        sourceComponent: Component {
            RowLayout {
                spacing: 0

                TourSidebar {
                    objectName: "sample.sidebar"

                    TourBrandHeader {
                        objectName: "sample.brand"
                        appState: root.appState
                        version: "1.11.2"
                    }
                    Repeater {
                        model: ["whats_new", "basics", "activation", "done"]
                        TourSidebarLink {
                            required property string modelData
                            required property int index
                            objectName: "sample.sidebar.link." + modelData
                            title: Texts.L("tour.step." + modelData)
                            isSelected: index === 1
                            icon: Component {
                                SymbolIcon {
                                    property bool isSelected
                                    name: ["sparkles", "gearshape", "bolt", "checkmark"][index]
                                    color: isSelected ? TourStyle.accent : TourStyle.secondary
                                    size: 15
                                }
                            }
                        }
                    }
                    Item {
                        Layout.fillHeight: true
                    }
                    Label {
                        objectName: "sample.sidebar.note"
                        Layout.fillWidth: true
                        Layout.leftMargin: 8
                        Layout.rightMargin: 8
                        text: Texts.L("tour.sidebar_note")
                        font.pixelSize: 11
                        color: TourStyle.secondary
                        wrapMode: Text.Wrap
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 0

                    TourPage {
                        objectName: "sample.page"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        counter: Texts.L("tour.step_counter", 2, 5)
                        title: Texts.L("tour.heading.whats_new", "1.11")
                        subtitle: Texts.L("tour.news.settings_redesign.detail")

                        TourCard {
                            objectName: "sample.features"
                            title: Texts.L("tour.step.basics")

                            TourRow {
                                objectName: "sample.agents"
                                title: Texts.L("tour.news.agent_trigger.title")
                                caption: Texts.L("tour.news.agent_trigger.detail")
                                isNew: true
                                RowSwitch {
                                    id: agentSwitch
                                    objectName: "sample.agents.switch"
                                    label: Texts.L("tour.news.agent_trigger.title")
                                    checked: true
                                }
                            }
                            SettingsDetail {
                                objectName: "sample.agents.detail"
                                visible: agentSwitch.checked
                                CheckBox {
                                    objectName: "sample.agents.detail.fixes"
                                    text: Texts.L("tour.news.menu_fixes.title")
                                    checked: true
                                }
                            }
                            RowDivider {}
                            TourRow {
                                objectName: "sample.icon"
                                title: Texts.L("tour.news.menu_bar_icon.title")
                                caption: Texts.L("tour.news.menu_bar_icon.detail")
                                Button {
                                    objectName: "sample.icon.choose"
                                    text: Texts.L("tour.continue")
                                }
                            }
                        }

                        TourCard {
                            objectName: "sample.plain"

                            TourRow {
                                objectName: "sample.inheritance"
                                title: Texts.L("tour.news.profile_inheritance.title")
                                caption: Texts.L("tour.news.profile_inheritance.detail")
                                RowSwitch {
                                    objectName: "sample.inheritance.switch"
                                    label: Texts.L("tour.news.profile_inheritance.title")
                                }
                            }
                            RowDivider {}
                            TourRow {
                                objectName: "sample.name"
                                title: Texts.L("tour.news.app_file_name.title")
                                Label {
                                    text: "1.11.2"
                                    color: TourStyle.secondary
                                }
                            }
                        }

                        ThumbHingeIllustration {
                            objectName: "sample.illustration"
                            Layout.preferredWidth: 180
                            Layout.preferredHeight: 115
                        }
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: TourStyle.separator
                    }
                    RowLayout {
                        objectName: "tour.footer"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 64
                        Layout.leftMargin: 24
                        Layout.rightMargin: 24
                        spacing: 10

                        Button {
                            objectName: "tour.footer.skip"
                            text: Texts.L("tour.skip")
                            flat: true
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        Button {
                            objectName: "tour.footer.back"
                            text: Texts.L("tour.back")
                        }
                        Button {
                            objectName: "tour.footer.continue"
                            text: Texts.L("tour.continue")
                            highlighted: true
                        }
                    }
                }
            }
        }
    }
}
