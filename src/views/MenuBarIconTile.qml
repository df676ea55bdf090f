import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// One tile of the menu-bar icon chooser: the style's name over its idle and active drawings side by
// side, outlined; the chosen one is accented and checked.
AbstractButton {
    id: tile
    // A style of MenuBarIconChoices: its value, name and drawings.
    required property var modelData
    property bool isSelected

    implicitHeight: Math.max(72, tileContent.implicitHeight + 16)
    Accessible.role: Accessible.Button
    Accessible.name: modelData.name
    Accessible.checkable: true
    Accessible.checked: isSelected
    Accessible.selectable: true
    Accessible.selected: isSelected

    background: Rectangle {
        objectName: tile.objectName + ".background"
        radius: 8
        color: tile.isSelected ? Qt.rgba(TourStyle.accent.r, TourStyle.accent.g, TourStyle.accent.b, 0.1) : "transparent"
        border.width: tile.isSelected ? 2 : 1
        border.color: tile.isSelected ? TourStyle.accentInk : TourStyle.controlBorder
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
                font.pixelSize: Math.round(11 * UiStyle.textScale)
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
                            font.pixelSize: Math.round(9 * UiStyle.textScale)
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
