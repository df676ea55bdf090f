import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The menu-bar icon chooser: a title (with the new badge when `isNew`) over a grid of one tile per
// icon style, each showing the style's name and its idle and active drawings side by side. The
// grid has as many columns of at least 115 as fit, and at least one. The caller binds `selection`
// (a style's raw value) and stores a choice in `onChosen`; the chosen tile is accented and checked.
ColumnLayout {
    id: root
    property string selection
    property bool isNew
    signal chosen(string style)

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    Layout.fillWidth: true
    spacing: 10

    MenuBarIconChoices {
        id: choices
        iconColor: TourStyle.primary
    }

    RowLayout {
        spacing: 6

        Label {
            objectName: root.part("title")
            text: Texts.L("settings.icon.title")
            font.pixelSize: Math.round(13 * UiStyle.textScale)
            font.bold: true
        }
        TourNewBadge {
            objectName: root.part("badge")
            visible: root.isNew
        }
    }

    GridLayout {
        id: grid
        objectName: root.part("grid")
        Layout.fillWidth: true
        readonly property int minimumTileWidth: Math.round(115 * UiStyle.textScale)
        columns: Math.max(1, Math.floor((width + columnSpacing) / (minimumTileWidth + columnSpacing)))
        columnSpacing: 8
        rowSpacing: 8

        Repeater {
            model: choices.styles

            MenuBarIconTile {
                objectName: root.part("tile." + modelData.value)
                Layout.fillWidth: true
                Layout.preferredWidth: grid.minimumTileWidth
                Layout.minimumHeight: 72
                isSelected: modelData.value === root.selection
                onClicked: root.chosen(modelData.value)
            }
        }
    }
}
