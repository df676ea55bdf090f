import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The settings window's content: the sidebar beside the page the navigation shows. The content is
// keyed by the language's identity, so a language switch builds it anew with the new texts (typed
// text and open sheets are lost); the navigation and the launch-at-login switch live outside and
// survive.
Rectangle {
    id: root
    property QtObject appState
    property SettingsNavigation navigation
    property LaunchAtLoginToggle launchAtLogin
    property string version

    color: TourStyle.windowBackground

    LanguageIdentity {
        id: identity
        state: root.appState
    }

    KeyedContent {
        objectName: "settings.content"
        anchors.fill: parent
        key: identity.key
        sourceComponent: Component {
            RowLayout {
                spacing: 0

                SettingsSidebar {
                    appState: root.appState
                    navigation: root.navigation
                    version: root.version
                }
                Loader {
                    objectName: "settings.pageLoader"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    sourceComponent: root.navigation.shownTab === "general" ? generalPage : placeholderPage
                }
                Component {
                    id: generalPage
                    SettingsGeneralPage {
                        appState: root.appState
                        launchAtLogin: root.launchAtLogin
                    }
                }
                Component {
                    id: placeholderPage
                    SettingsPlaceholderPage {
                        tab: root.navigation.shownTab
                    }
                }
            }
        }
    }
}
