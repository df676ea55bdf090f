import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The first-run hint under the status item: what a click and a right click do, and a button that
// ends the hint for good. Clicking elsewhere only closes it; it comes back at the next start. A
// framed box with an arrow towards the item on the side it faces ("top", "bottom"; "none" without
// an item to point at), `arrowX` from the left. The window is see-through around the box, and where
// the desktop draws no see-through windows, its owner cuts it to the box's shape.
Window {
    id: popover
    objectName: "onboarding"

    signal dismissRequested()

    property string arrowEdge: "none"
    property real arrowX: width / 2
    // Given by the owner, which cuts the window to the same shape.
    required property int arrowSize
    required property int radius
    readonly property int strip: arrowEdge === "none" ? 0 : arrowSize

    // Set once the popover was the active window, so losing that closes it.
    property bool wasActive: false

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: Math.round(250 * UiStyle.textScale)
    height: column.implicitHeight + 24 + strip
    color: "transparent"

    SystemPalette {
        id: palette
    }

    onActiveChanged: {
        if (active)
            wasActive = true
        else if (wasActive)
            close()
    }

    Rectangle {
        id: box
        objectName: "onboarding.box"
        x: 0
        y: popover.arrowEdge === "top" ? popover.strip : 0
        width: popover.width
        height: popover.height - popover.strip
        radius: popover.radius
        color: palette.window
        border.color: palette.mid
        border.width: 1
    }

    // The arrow: a framed square turned on its corner, half of it out of the box; the half inside
    // is covered, so the box's frame opens where the arrow leaves it.
    Item {
        objectName: "onboarding.arrow"
        visible: popover.arrowEdge !== "none"
        anchors.fill: parent

        Rectangle {
            readonly property real side: popover.arrowSize * Math.SQRT2
            width: side
            height: side
            x: popover.arrowX - side / 2
            y: (popover.arrowEdge === "top" ? popover.strip : popover.height - popover.strip) - side / 2
            rotation: 45
            antialiasing: true
            color: palette.window
            border.color: palette.mid
            border.width: 1
        }
        Rectangle {
            x: popover.arrowX - popover.arrowSize + 1
            y: popover.arrowEdge === "top" ? popover.strip : popover.height - popover.strip - height
            width: 2 * popover.arrowSize - 2
            // Down to the square's far corner and the edge of its smoothing.
            height: popover.arrowSize + 2
            color: palette.window
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: box.y + 12
        width: Math.round(218 * UiStyle.textScale)
        spacing: 8

        Label {
            objectName: "onboarding.instructions"
            Layout.preferredWidth: Math.round(218 * UiStyle.textScale)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Math.round(13 * UiStyle.textScale)
            color: palette.windowText
            text: Texts.L("onboarding.instructions")
        }

        Button {
            objectName: "onboarding.dismiss"
            Layout.alignment: Qt.AlignHCenter
            text: Texts.L("onboarding.dismiss")
            onClicked: popover.dismissRequested()
        }
    }
}
