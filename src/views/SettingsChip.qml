import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// A capsule label: an optional symbol and the title. Read-only chips (built-in names) look neutral;
// `removable` chips (names the user added) are accented and carry a small remove button, read out
// as the remove label followed by the title.
Control {
    id: root
    property string title
    // Empty: no symbol.
    property string symbol
    property string removeLabel
    property bool removable
    signal remove()

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    readonly property color ink: root.removable ? TourStyle.accentInk : TourStyle.primary

    leftPadding: 9
    rightPadding: 9
    topPadding: 3
    bottomPadding: 3
    font.pixelSize: Math.round(12 * UiStyle.textScale)

    background: Rectangle {
        objectName: root.part("background")
        radius: height / 2
        color: root.removable ? Qt.rgba(TourStyle.accent.r, TourStyle.accent.g, TourStyle.accent.b, 0.12)
                              : Qt.rgba(TourStyle.primary.r, TourStyle.primary.g, TourStyle.primary.b, 0.06)
    }
    contentItem: RowLayout {
        spacing: 4

        SymbolIcon {
            objectName: root.part("icon")
            Layout.alignment: Qt.AlignVCenter
            visible: root.symbol !== ""
            name: root.symbol
            color: root.ink
            size: 10
        }
        Label {
            objectName: root.part("title")
            Layout.alignment: Qt.AlignVCenter
            text: root.title
            color: root.ink
        }
        AbstractButton {
            objectName: root.part("button")
            Layout.alignment: Qt.AlignVCenter
            visible: root.removable
            implicitWidth: 11
            implicitHeight: 11
            contentItem: SymbolIcon {
                name: "xmark"
                color: root.ink
                size: 9
            }
            Accessible.role: Accessible.Button
            Accessible.name: root.removeLabel + " " + root.title
            ToolTip.text: root.removeLabel
            ToolTip.visible: hovered && root.removeLabel !== ""
            ToolTip.delay: 600
            onClicked: root.remove()
        }
    }
}
