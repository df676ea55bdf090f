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
            font.pixelSize: 13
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
        readonly property int minimumTileWidth: 115
        columns: Math.max(1, Math.floor((width + columnSpacing) / (minimumTileWidth + columnSpacing)))
        columnSpacing: 8
        rowSpacing: 8

        Repeater {
            model: choices.styles

            AbstractButton {
                id: tile
                required property var modelData
                readonly property bool isSelected: modelData.value === root.selection

                objectName: root.part("tile." + modelData.value)
                Layout.fillWidth: true
                Layout.preferredWidth: grid.minimumTileWidth
                Layout.minimumHeight: 72
                implicitHeight: Math.max(72, tileContent.implicitHeight + 16)
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                Accessible.checkable: true
                Accessible.checked: isSelected
                Accessible.selectable: true
                Accessible.selected: isSelected
                onClicked: root.chosen(modelData.value)

                background: Rectangle {
                    objectName: tile.objectName + ".background"
                    radius: 8
                    color: tile.isSelected ? Qt.rgba(TourStyle.accent.r, TourStyle.accent.g, TourStyle.accent.b, 0.1) : "transparent"
                    border.width: tile.isSelected ? 2 : 1
                    border.color: tile.isSelected ? TourStyle.accentInk
                                                  : Qt.rgba(TourStyle.secondary.r, TourStyle.secondary.g, TourStyle.secondary.b, 0.3)
                }
                contentItem: Item {
                    ColumnLayout {
                        id: tileContent
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 8)
                        spacing: 6

                        Label {
                            objectName: tile.objectName + ".name"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.maximumWidth: tileContent.width
                            text: tile.modelData.name
                            font.pixelSize: 11
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        RowLayout {
                            Layout.alignment: Qt.AlignHCenter
                            spacing: 14

                            Repeater {
                                model: [
                                    { source: tile.modelData.inactiveSource, caption: Texts.L("settings.icon.inactive") },
                                    { source: tile.modelData.activeSource, caption: Texts.L("settings.icon.active") }
                                ]
                                ColumnLayout {
                                    required property var modelData
                                    spacing: 3

                                    Image {
                                        Layout.alignment: Qt.AlignHCenter
                                        source: parent.modelData.source
                                        sourceSize: Qt.size(18, 18)
                                        Layout.preferredWidth: 18
                                        Layout.preferredHeight: 18
                                        Accessible.ignored: true
                                    }
                                    Label {
                                        Layout.alignment: Qt.AlignHCenter
                                        text: parent.modelData.caption
                                        font.pixelSize: 9
                                        color: TourStyle.secondary
                                    }
                                }
                            }
                        }
                    }
                    SymbolIcon {
                        objectName: tile.objectName + ".check"
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 4
                        visible: tile.isSelected
                        name: "checkmark.circle.fill"
                        color: TourStyle.accentInk
                        size: 12
                    }
                }
            }
        }
    }
}
