import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The settings window's navigation column: the brand header, General, the profiles (Default, one
// row per profile, add profile), Activation and Protection, and at the bottom the welcome tour and
// the bug report. A row is highlighted when it is what the window shows: the Profiles page shows
// the selected profile, or Default when none is selected.
TourSidebar {
    id: root
    property QtObject appState
    property SettingsNavigation navigation
    property string version

    objectName: "settings.sidebar"

    SettingsSidebarModel {
        id: model
        state: root.appState
        navigation: root.navigation
    }

    component SidebarIcon: SymbolIcon {
        property bool isSelected
        color: isSelected ? TourStyle.accentInk : TourStyle.secondary
        size: 15
    }

    component FooterButton: AbstractButton {
        id: footer
        property string symbol
        Layout.fillWidth: true
        implicitHeight: Math.max(28, footerRow.implicitHeight + 8)
        leftPadding: 10
        rightPadding: 10
        Accessible.role: Accessible.Button
        Accessible.name: footer.text
        contentItem: RowLayout {
            id: footerRow
            spacing: 6
            SymbolIcon {
                name: footer.symbol
                color: TourStyle.secondary
                size: 13
            }
            Label {
                Layout.fillWidth: true
                text: footer.text
                font.pixelSize: Math.round(12 * UiStyle.textScale)
                color: TourStyle.secondary
                wrapMode: Text.Wrap
            }
        }
    }

    TourBrandHeader {
        objectName: "settings.sidebar.brand"
        appState: root.appState
        version: root.version
    }

    ScrollView {
        objectName: "settings.sidebar.list"
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            width: parent.width
            spacing: 2

            TourSidebarLink {
                objectName: "settings.sidebar.link.general"
                title: Texts.L("settings.tab.general")
                isSelected: root.navigation.shownTab === "general"
                icon: Component { SidebarIcon { name: "gearshape" } }
                onClicked: root.navigation.tab = "general"
            }
            Label {
                objectName: "settings.sidebar.profilesHeading"
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.rightMargin: 10
                Layout.topMargin: 14
                text: Texts.L("settings.tab.profiles")
                font.pixelSize: Math.round(10 * UiStyle.textScale)
                font.weight: Font.DemiBold
                font.capitalization: Font.AllUppercase
                color: TourStyle.secondary
            }
            TourSidebarLink {
                objectName: "settings.sidebar.profile.default"
                title: Texts.L("settings.inheritance.default")
                isSelected: root.navigation.shownTab === "profiles" && root.navigation.selectedProfileID === ""
                icon: Component { SidebarIcon { name: "slider.horizontal.3" } }
                onClicked: root.navigation.selectProfile("")
            }
            Repeater {
                model: model.profiles
                TourSidebarLink {
                    required property var modelData
                    required property int index
                    objectName: "settings.sidebar.profile." + index
                    title: modelData.title
                    isSelected: root.navigation.shownTab === "profiles" && root.navigation.selectedProfileID === modelData.id
                    icon: Component { SidebarIcon { name: "person.crop.rectangle" } }
                    onClicked: root.navigation.selectProfile(modelData.id)
                }
            }
            FooterButton {
                objectName: "settings.sidebar.addProfile"
                text: Texts.L("settings.add_profile")
                symbol: "plus"
                onClicked: model.addProfile()
            }
            Rectangle {
                objectName: "settings.sidebar.divider"
                Layout.fillWidth: true
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                implicitHeight: 1
                color: TourStyle.separator
            }
            TourSidebarLink {
                objectName: "settings.sidebar.link.activation"
                title: Texts.L("settings.tab.activation")
                isSelected: root.navigation.shownTab === "activation"
                icon: Component { SidebarIcon { name: "bolt" } }
                onClicked: root.navigation.tab = "activation"
            }
            TourSidebarLink {
                objectName: "settings.sidebar.link.protection"
                title: Texts.L("settings.inheritance.protection")
                isSelected: root.navigation.shownTab === "protection"
                icon: Component { SidebarIcon { name: "checkmark.shield" } }
                onClicked: root.navigation.tab = "protection"
            }
        }
    }

    FooterButton {
        objectName: "settings.sidebar.tour"
        text: Texts.L("settings.show_welcome_tour")
        symbol: "sparkles"
        onClicked: model.showWelcomeTour()
    }
    FooterButton {
        objectName: "settings.sidebar.reportBug"
        text: Texts.L("menu.report_bug")
        symbol: "ladybug"
        onClicked: model.reportBug()
    }
}
