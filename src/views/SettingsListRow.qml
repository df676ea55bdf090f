import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// One entry of a list box: an 18-point icon (`icon` builds it), the title, an optional accented tag
// ("running", "built-in"), and the remove button at the trailing edge. The button removes at once
// through `onRemove`; asking first is the caller's business.
Control {
    id: root
    property string title
    // Empty: no tag.
    property string tag
    property string removeLabel
    property Component icon
    signal remove()

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    Layout.fillWidth: true
    leftPadding: 10
    rightPadding: 8
    topPadding: 0
    bottomPadding: 0
    implicitHeight: Math.max(34, implicitContentHeight)

    contentItem: RowLayout {
        spacing: 10

        Item {
            objectName: root.part("icon")
            implicitWidth: 18
            implicitHeight: 18
            Layout.alignment: Qt.AlignVCenter

            Loader {
                anchors.centerIn: parent
                sourceComponent: root.icon
            }
        }
        Label {
            objectName: root.part("title")
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: !tagLabel.visible
            text: root.title
            elide: Text.ElideRight
        }
        Label {
            id: tagLabel
            objectName: root.part("tag")
            Layout.alignment: Qt.AlignVCenter
            visible: root.tag !== ""
            text: root.tag
            font.pixelSize: Math.round(11 * UiStyle.textScale)
            font.weight: Font.DemiBold
            color: TourStyle.accentInk
            leftPadding: 8
            rightPadding: 8
            topPadding: 1
            bottomPadding: 1
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(TourStyle.accent.r, TourStyle.accent.g, TourStyle.accent.b, 0.12)
            }
        }
        Item {
            Layout.fillWidth: tagLabel.visible
        }
        ToolButton {
            objectName: root.part("button")
            Layout.alignment: Qt.AlignVCenter
            flat: true
            padding: 4
            contentItem: SymbolIcon {
                name: "minus.circle"
                color: TourStyle.secondary
                size: 15
            }
            Accessible.name: root.removeLabel
            ToolTip.text: root.removeLabel
            ToolTip.visible: hovered && root.removeLabel !== ""
            ToolTip.delay: 600
            onClicked: root.remove()
        }
    }
}
