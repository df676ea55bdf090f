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
    // The program's activation notices (the Protection page reads the consent again on them).
    property QtObject activation

    color: TourStyle.windowBackground

    LanguageIdentity {
        id: identity
        state: root.appState
    }
    FocusFrame {}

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
                    sourceComponent: ({
                        general: generalPage,
                        profiles: profilesPage,
                        activation: activationPage,
                        protection: protectionPage
                    })[root.navigation.shownTab] ?? generalPage
                }
                Component {
                    id: generalPage
                    SettingsGeneralPage {
                        appState: root.appState
                        launchAtLogin: root.launchAtLogin
                    }
                }
                Component {
                    id: profilesPage
                    SettingsProfilesPage {
                        appState: root.appState
                        navigation: root.navigation
                    }
                }
                Component {
                    id: activationPage
                    SettingsActivationPage {
                        appState: root.appState
                        navigation: root.navigation
                    }
                }
                Component {
                    id: protectionPage
                    SettingsProtectionPage {
                        appState: root.appState
                        activation: root.activation
                    }
                }
            }
        }
    }
}
