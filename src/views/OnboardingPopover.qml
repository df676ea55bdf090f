import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The first-run hint under the status item: what a click and a right click do, and a button that
// ends the hint for good. Clicking elsewhere only closes it; it comes back at the next start.
Window {
    id: popover
    objectName: "onboarding"

    signal dismissRequested()

    // Set once the popover was the active window, so losing that closes it.
    property bool wasActive: false

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: 250
    height: column.implicitHeight + 24
    color: palette.window

    SystemPalette {
        id: palette
    }

    onActiveChanged: {
        if (active)
            wasActive = true
        else if (wasActive)
            close()
    }

    ColumnLayout {
        id: column
        x: 16
        y: 12
        width: 218
        spacing: 8

        Label {
            objectName: "onboarding.instructions"
            Layout.preferredWidth: 218
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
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
