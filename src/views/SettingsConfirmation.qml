import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// A question before something is undone or removed: the title, a message, the action and Cancel.
// Cancel and Escape only close it (`cancelled`); the action reports `confirmed`. The presenter
// clears its state in both.
SettingsSheet {
    id: root
    property string title
    property string message
    property string actionTitle
    property bool destructive
    signal confirmed()
    signal cancelled()

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    onDismissed: root.cancelled()

    // A width of its own, so a long name in the message wraps instead of stretching the question
    // to the window's edges.
    implicitWidth: Math.round(380 * UiStyle.textScale)

    contentItem: ColumnLayout {
        spacing: 14

        Label {
            objectName: root.part("title")
            Layout.fillWidth: true
            Layout.topMargin: 22
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            text: root.title
            font.pixelSize: Math.round(15 * UiStyle.textScale)
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Label {
            objectName: root.part("message")
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            visible: root.message !== ""
            text: root.message
            font.pixelSize: Math.round(12 * UiStyle.textScale)
            color: TourStyle.secondary
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 22
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: root.part("cancel")
                text: Texts.L("profile.cancel")
                onClicked: root.cancelled()
            }
            // A destructive action stays a plain button lettered in the destructive colour; any other is
            // the window's main action.
            ProminentButton {
                objectName: root.part("confirm")
                text: root.actionTitle
                prominent: !root.destructive
                palette.buttonText: root.destructive ? TourStyle.destructive : TourStyle.primary
                onClicked: root.confirmed()
            }
        }
    }
}
