import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The tour's content: the welcome screen until the tour starts, then the numbered steps in a
// sidebar beside the step's page and a footer of moves. What is shown follows the tour's current
// step alone. The content is keyed by the language's identity, so a language switch rebuilds it
// with the new texts on the same step (the launch-at-login switch reads the system afresh).
//
// Return is the primary action and Escape leaves: the welcome screen and the footer each carry
// their own pair, and only one of them exists at a time.
Rectangle {
    id: root
    property QtObject appState
    // The tour (WelcomeTourModel).
    property QtObject tour
    property LaunchAtLoginToggle launchAtLogin
    property TourSleepControl sleepControl

    color: TourStyle.windowBackground

    LanguageIdentity {
        id: identity
        state: root.appState
    }
    FocusFrame {}

    // The numbered circle before a sidebar entry: a check on an accent disc once the step lies
    // behind, otherwise its number in a ring, accented while it is the step shown. The entry's
    // title is what assistive technologies read.
    component StepMarker: Item {
        id: marker
        property int number
        property bool isDone
        property bool isSelected

        implicitWidth: 20
        implicitHeight: 20
        Accessible.ignored: true

        Rectangle {
            objectName: marker.objectName === "" ? "" : marker.objectName + ".disc"
            anchors.fill: parent
            radius: 10
            color: marker.isDone ? TourStyle.accent : "transparent"
            border.width: marker.isDone ? 0 : 2
            border.color: marker.isSelected ? TourStyle.accentInk
                                            : Qt.rgba(TourStyle.secondary.r, TourStyle.secondary.g, TourStyle.secondary.b, 0.5)
        }
        SymbolIcon {
            anchors.centerIn: parent
            visible: marker.isDone
            name: "checkmark"
            color: "white"
            size: 10
        }
        Label {
            objectName: marker.objectName === "" ? "" : marker.objectName + ".number"
            anchors.centerIn: parent
            visible: !marker.isDone
            text: marker.number
            font.pixelSize: Math.round(11 * UiStyle.textScale)
            font.bold: true
            color: marker.isSelected ? TourStyle.accentInk : TourStyle.secondary
        }
    }

    KeyedContent {
        objectName: "tour.content"
        anchors.fill: parent
        key: identity.key
        sourceComponent: Component {
            Item {
                TourStepsModel {
                    id: steps
                    tour: root.tour
                }

                Loader {
                    anchors.fill: parent
                    sourceComponent: root.tour.current === "" ? welcomeScreen : stepFrame
                }

                Component {
                    id: welcomeScreen
                    TourWelcomeScreen {
                        topPadding: 28
                        version: root.tour.version
                        badgeKey: root.tour.badgeKey
                        stepCount: steps.count
                        onStart: root.tour.current = root.tour.steps.length > 0 ? root.tour.steps[0] : ""
                        onDismiss: root.tour.close()
                    }
                }

                Component {
                    id: stepFrame
                    RowLayout {
                        spacing: 0

                        // The footer's keys; the welcome screen has its own, and only one of the
                        // two exists at a time.
                        Item {
                            Shortcut {
                                sequences: ["Return", "Enter"]
                                onActivated: footer.atEnd ? root.tour.close() : root.tour.next()
                            }
                            // The last step has no way out but its buttons. A key held by a
                            // shortcut that is merely switched off is still taken from any other,
                            // so the key is let go instead.
                            Shortcut {
                                sequences: footer.atEnd ? [] : ["Escape"]
                                onActivated: root.tour.close()
                            }
                        }

                        TourSidebar {
                            objectName: "tour.sidebar"

                            TourBrandHeader {
                                objectName: "tour.sidebar.brand"
                                appState: root.appState
                                version: root.tour.version
                            }
                            Repeater {
                                model: steps.entries
                                TourSidebarLink {
                                    required property var modelData
                                    objectName: "tour.sidebar.link." + modelData.step
                                    title: modelData.title
                                    isSelected: root.tour.current === modelData.step
                                    icon: Component {
                                        StepMarker {
                                            objectName: "tour.sidebar.marker." + modelData.step
                                            number: modelData.number
                                            isDone: modelData.number < steps.currentNumber
                                        }
                                    }
                                    onClicked: root.tour.current = modelData.step
                                }
                            }
                            Item {
                                Layout.fillHeight: true
                            }
                            Label {
                                objectName: "tour.sidebar.note"
                                Layout.fillWidth: true
                                Layout.leftMargin: 8
                                Layout.rightMargin: 8
                                text: Texts.L("tour.sidebar_note")
                                font.pixelSize: Math.round(11 * UiStyle.textScale)
                                color: TourStyle.secondary
                                wrapMode: Text.Wrap
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            spacing: 0

                            Loader {
                                objectName: "tour.pageLoader"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                sourceComponent: root.tour.current === "done" ? donePage : stepPage
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: 1
                                color: TourStyle.separator
                            }
                            RowLayout {
                                id: footer
                                objectName: "tour.footer"
                                readonly property bool atEnd: root.tour.current === "done"
                                Layout.fillWidth: true
                                Layout.preferredHeight: 64
                                Layout.leftMargin: 24
                                Layout.rightMargin: 24
                                spacing: 10

                                TourButton {
                                    objectName: "tour.footer.skip"
                                    visible: !parent.atEnd
                                    quiet: true
                                    text: Texts.L("tour.skip")
                                    onClicked: root.tour.close()
                                }
                                // A plain button on every step, the last included: the same
                                // action keeps one look wherever it stands.
                                TourButton {
                                    objectName: "tour.footer.back"
                                    text: Texts.L("tour.back")
                                    onClicked: root.tour.back()
                                }
                                Item {
                                    Layout.fillWidth: true
                                }
                                TourButton {
                                    objectName: "tour.footer.openSettings"
                                    visible: parent.atEnd
                                    text: Texts.L("tour.open_settings")
                                    onClicked: root.tour.openSettings()
                                }
                                TourButton {
                                    objectName: "tour.footer.continue"
                                    visible: !parent.atEnd
                                    prominent: true
                                    text: Texts.L("tour.continue")
                                    onClicked: root.tour.next()
                                }
                                TourButton {
                                    objectName: "tour.footer.getStarted"
                                    visible: parent.atEnd
                                    prominent: true
                                    text: Texts.L("tour.get_started")
                                    onClicked: root.tour.close()
                                }
                            }
                        }
                    }
                }

                Component {
                    id: stepPage
                    TourPage {
                        objectName: "tour.page"
                        counter: steps.counter
                        title: steps.heading

                        Loader {
                            objectName: "tour.stepLoader"
                            Layout.fillWidth: true
                            sourceComponent: {
                                switch (root.tour.current) {
                                case "whatsNew": return whatsNew
                                case "basics": return basics
                                case "closedLid": return closedLid
                                case "activation": return activation
                                case "battery": return battery
                                }
                                return null
                            }
                        }
                    }
                }

                Component {
                    id: donePage
                    Item {
                        TourDoneStep {
                            anchors.fill: parent
                            anchors.leftMargin: 40
                            anchors.rightMargin: 40
                            anchors.topMargin: 44
                            anchors.bottomMargin: 16
                            appState: root.appState
                            trayShowsIcon: root.tour.trayShowsIcon
                        }
                    }
                }

                Component {
                    id: whatsNew
                    TourWhatsNewStep {
                        notes: root.tour.notes
                        stepNumber: (step) => steps.number(step)
                        onGo: (step) => root.tour.current = step
                    }
                }
                Component {
                    id: basics
                    TourBasicsStep {
                        appState: root.appState
                        launchAtLogin: root.launchAtLogin
                        iconIsNew: root.tour.isNew("menuBarIcon")
                    }
                }
                Component {
                    id: closedLid
                    TourClosedLidStep {
                        appState: root.appState
                        sleepControl: root.sleepControl
                    }
                }
                Component {
                    id: activation
                    TourActivationStep {
                        appState: root.appState
                        agentIsNew: root.tour.isNew("agentTrigger")
                    }
                }
                Component {
                    id: battery
                    TourBatteryStep {
                        appState: root.appState
                    }
                }
            }
        }
    }
}
