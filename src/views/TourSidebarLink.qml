import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// A sidebar entry: a leading icon and the title, semibold on a rounded background while selected.
// The whole 36-high row takes clicks. `icon` builds the leading icon; the item it makes is given
// the link's `isSelected` when it has such a property.
Item {
    id: root
    property string title
    property bool isSelected
    property Component icon
    signal clicked()

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    Layout.fillWidth: true
    implicitWidth: row.implicitWidth + 20
    implicitHeight: Math.max(36, row.implicitHeight + 8)

    Rectangle {
        objectName: root.part("background")
        anchors.fill: parent
        visible: root.isSelected
        radius: UiStyle.linkRadius
        color: UiStyle.selectedLinkFill
    }

    AbstractButton {
        objectName: root.part("button")
        anchors.fill: parent
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: root.title
        Accessible.selectable: root.isSelected
        Accessible.selected: root.isSelected
        onClicked: root.clicked()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 10

        Loader {
            objectName: root.part("icon")
            sourceComponent: root.icon
            visible: item !== null
            onLoaded: {
                if (item.hasOwnProperty("isSelected"))
                    item.isSelected = Qt.binding(() => root.isSelected)
            }
        }
        Label {
            objectName: root.part("title")
            Layout.fillWidth: true
            text: root.title
            font.pixelSize: Math.round(13 * UiStyle.textScale)
            font.weight: root.isSelected ? Font.DemiBold : Font.Normal
            wrapMode: Text.Wrap
        }
    }
}
