import QtQuick
import QtQuick.Controls
import Quelvar

// A page whose content is not there yet: its title only.
TourPage {
    id: root
    property string tab

    objectName: "settings.page." + tab
    title: ({
        profiles: Texts.L("settings.tab.profiles"),
        activation: Texts.L("settings.tab.activation"),
        protection: Texts.L("settings.inheritance.protection")
    })[tab] ?? ""
}
