import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The Profiles page: the defaults or one profile's own settings (the navigation's selection), the
// profile commands and start/stop in the header, the inheritance summary of a profile, the
// settings of one group, and at the foot the dock that names the running session and applies
// later edits to it. Every edit is stored at once; only the running session waits for Apply.
ColumnLayout {
    id: root
    property QtObject appState
    property SettingsNavigation navigation
    // The group of settings shown; kept while the selection changes.
    property string section: "session"

    objectName: "settings.page.profiles"
    spacing: 0

    ProfilesPageModel {
        id: page
        state: root.appState
        navigation: root.navigation
    }

    // The confirmations are page state like the sheet, not model state: they only ask.
    property bool confirmingDelete: false
    property bool confirmingReset: false

    TourPage {
        objectName: "settings.profiles.page"
        Layout.fillWidth: true
        Layout.fillHeight: true
        counter: page.counter
        title: page.title
        subtitle: page.subtitle

        RowLayout {
            objectName: "settings.profiles.actions"
            Layout.fillWidth: true

            Button {
                id: manage
                objectName: "settings.profiles.manage"
                text: Texts.L("profile.inheritance.manage")
                icon.source: "image://quelvar/symbol/ellipsis.circle/" + String(TourStyle.primary).substring(1)
                icon.width: 14
                icon.height: 14
                onClicked: manageMenu.open()

                Menu {
                    id: manageMenu
                    objectName: "settings.profiles.manageMenu"
                    y: manage.height

                    MenuItem {
                        objectName: "settings.profiles.manage.new"
                        text: Texts.L("profile.manage.new")
                        onTriggered: page.sheet = "new"
                    }
                    MenuItem {
                        objectName: "settings.profiles.manage.rename"
                        text: Texts.L("settings.edit")
                        visible: page.isProfile
                        height: visible ? implicitHeight : 0
                        onTriggered: page.sheet = "rename"
                    }
                    MenuItem {
                        objectName: "settings.profiles.manage.duplicate"
                        text: Texts.L("settings.duplicate_profile")
                        visible: page.isProfile
                        height: visible ? implicitHeight : 0
                        onTriggered: page.duplicate()
                    }
                    MenuSeparator {
                        visible: page.isProfile
                        height: visible ? implicitHeight : 0
                    }
                    MenuItem {
                        objectName: "settings.profiles.manage.delete"
                        text: Texts.L("settings.delete_profile")
                        visible: page.isProfile
                        height: visible ? implicitHeight : 0
                        palette.text: TourStyle.destructive
                        onTriggered: root.confirmingDelete = true
                    }
                }
            }
            Item { Layout.fillWidth: true }
            ProminentButton {
                objectName: "settings.profiles.startStop"
                text: page.startStopTitle
                onClicked: page.startStop()
            }
        }

        // The inheritance summary: how many settings the profile sets itself, and Reset all.
        Rectangle {
            objectName: "settings.profiles.summary"
            visible: page.isProfile
            Layout.fillWidth: true
            implicitHeight: summaryRow.implicitHeight + 24
            radius: UiStyle.cardRadius
            color: TourStyle.card

            RowLayout {
                id: summaryRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8

                SymbolIcon {
                    name: "link"
                    color: TourStyle.secondary
                    size: 12
                }
                Label {
                    objectName: "settings.profiles.summary.text"
                    Layout.fillWidth: true
                    text: page.summaryText
                    font.pixelSize: Math.round(12 * UiStyle.textScale)
                    color: TourStyle.secondary
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "settings.profiles.summary.resetAll"
                    flat: true
                    text: Texts.L("profile.inheritance.reset_all")
                    enabled: page.ownCount > 0
                    onClicked: root.confirmingReset = true
                }
            }
        }

        SegmentedControl {
            objectName: "settings.profiles.section"
            Layout.maximumWidth: Math.round(400 * UiStyle.textScale)
            Layout.fillWidth: true
            Accessible.name: Texts.L("profile.inheritance.section")
            options: page.sections
            current: root.section
            onChosen: (value) => root.section = value
        }

        ProfileSettingsFields {
            objectName: "settings.profiles.fields"
            appState: root.appState
            profileId: page.profileId
            section: root.section
            hasBattery: page.hasBattery
        }

        SettingsNote {
            objectName: "settings.profiles.davivUzadaduNote"
            visible: root.section === "session" && page.hasBattery && page.sleepControlNeedsInstallation
            text: Texts.L("profile.inheritance.davivuzadadu_note")
            symbol: "lock.shield"
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: TourStyle.separator
    }

    // The session dock: what runs, whether it differs from the settings as edited, Apply and
    // Compare.
    Rectangle {
        objectName: "settings.profiles.dock"
        Layout.fillWidth: true
        implicitHeight: dock.implicitHeight + 24
        color: Qt.rgba(TourStyle.card.r, TourStyle.card.g, TourStyle.card.b, 0.75)

        ColumnLayout {
            id: dock
            x: 28
            y: 12
            width: parent.width - 56
            spacing: 7

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                SymbolIcon {
                    objectName: "settings.profiles.dock.icon"
                    name: page.hasSession ? "circle.fill" : "circle"
                    color: page.hasSession ? TourStyle.accentInk : TourStyle.secondary
                    size: 10
                }
                Label {
                    objectName: "settings.profiles.dock.session"
                    Layout.fillWidth: true
                    text: page.sessionName
                    font.pixelSize: Math.round(12 * UiStyle.textScale)
                    font.weight: Font.DemiBold
                    color: page.hasSession ? TourStyle.accentInk : TourStyle.secondary
                    elide: Text.ElideRight
                }
                ProminentButton {
                    objectName: "settings.profiles.dock.apply"
                    visible: page.hasPendingChanges
                    text: Texts.L("profile.inheritance.apply")
                    onClicked: page.apply()
                }
                Button {
                    objectName: "settings.profiles.dock.compare"
                    text: Texts.L("profile.inheritance.compare")
                    onClicked: page.sheet = "compare"
                }
            }
            Label {
                objectName: "settings.profiles.dock.note"
                Layout.fillWidth: true
                text: page.dockNote
                font.pixelSize: Math.round(11 * UiStyle.textScale)
                color: TourStyle.secondary
                wrapMode: Text.Wrap
            }
        }
    }

    // One sheet at a time; a new request (the sidebar's add profile) replaces what it shows.
    SettingsSheet {
        objectName: "settings.profiles.sheet"
        navigation: root.navigation
        shown: page.sheet !== ""
        onDismissed: page.sheet = ""

        contentItem: Loader {
            objectName: "settings.profiles.sheet.content"
            // A loader is a focus scope: without focus of its own, the sheet's focus never
            // reaches the name field, and what the user types is lost.
            focus: true
            sourceComponent: page.sheet === "new" ? newSheet
                           : page.sheet === "rename" ? renameSheet
                           : page.sheet === "compare" ? compareSheet : null
        }
    }
    Component {
        id: newSheet
        ProfileEditorView {
            objectName: "settings.profiles.editor"
            appState: root.appState
            onSaved: (profile) => page.saveProfile(profile)
            onCancelled: page.sheet = ""
        }
    }
    Component {
        id: renameSheet
        // Without a profile shown this is the new-profile sheet.
        ProfileEditorView {
            objectName: "settings.profiles.editor"
            appState: root.appState
            profileId: page.profileId
            onSaved: (profile) => page.saveProfile(profile)
            onCancelled: page.sheet = ""
        }
    }
    Component {
        id: compareSheet
        ProfileComparison {
            objectName: "settings.profiles.comparison"
            model: page
            onClosed: page.sheet = ""
        }
    }

    SettingsConfirmation {
        objectName: "settings.profiles.confirmDelete"
        navigation: root.navigation
        shown: root.confirmingDelete
        title: Texts.L("settings.delete_profile_title")
        message: page.deleteMessage
        actionTitle: Texts.L("settings.delete")
        destructive: true
        onConfirmed: {
            root.confirmingDelete = false
            page.deleteSelected()
        }
        onCancelled: root.confirmingDelete = false
    }
    SettingsConfirmation {
        objectName: "settings.profiles.confirmReset"
        navigation: root.navigation
        shown: root.confirmingReset
        title: Texts.L("profile.inheritance.reset_all")
        message: page.resetMessage
        actionTitle: Texts.L("profile.inheritance.reset_all")
        onConfirmed: {
            root.confirmingReset = false
            page.resetAll()
        }
        onCancelled: root.confirmingReset = false
    }
}
