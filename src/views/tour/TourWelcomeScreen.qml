import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The greeting before the first step: the picture, a badge (`badgeKey`) that welcomes to, updates
// to or names `version`, what the tour is for, the two ways on (Return starts, Escape leaves for
// now) and how many steps follow. It knows nothing of the tour beyond these values.
Item {
    id: root
    property string version
    property string badgeKey
    property int stepCount
    property real topPadding
    signal start()
    signal dismiss()

    ColumnLayout {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.topPadding + Math.max(0, (root.height - root.topPadding - implicitHeight) / 2)
        width: Math.min(implicitWidth, root.width - 64)
        spacing: 0

        ThumbHingeIllustration {
            objectName: "tour.welcome.illustration"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 360
            Layout.preferredHeight: 230
        }
        Label {
            objectName: "tour.welcome.badge"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            text: Texts.L(root.badgeKey, root.version)
            font.pixelSize: Math.round(12 * UiStyle.textScale)
            font.weight: Font.DemiBold
            color: TourStyle.accentInk
            leftPadding: 10
            rightPadding: 10
            topPadding: 4
            bottomPadding: 4
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(TourStyle.accent.r, TourStyle.accent.g, TourStyle.accent.b, 0.14)
            }
        }
        Label {
            objectName: "tour.welcome.title"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            Layout.topMargin: 12
            text: Texts.L("tour.welcome.title")
            font.pixelSize: Math.round(30 * UiStyle.textScale)
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "tour.welcome.body"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: Math.min(480, column.width)
            Layout.topMargin: 10
            text: Texts.L("tour.welcome.body")
            font.pixelSize: Math.round(14 * UiStyle.textScale)
            color: TourStyle.secondary
            horizontalAlignment: Text.AlignHCenter
            lineHeight: 1.2
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            spacing: 12

            TourButton {
                objectName: "tour.welcome.notNow"
                text: Texts.L("tour.welcome.not_now")
                onClicked: root.dismiss()
            }
            TourButton {
                objectName: "tour.welcome.start"
                prominent: true
                text: Texts.L("tour.welcome.start")
                onClicked: root.start()
            }
        }
        Label {
            objectName: "tour.welcome.steps"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            text: Texts.L("tour.welcome.steps", root.stepCount)
            font.pixelSize: Math.round(12 * UiStyle.textScale)
            color: TourStyle.secondary
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: root.start()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: root.dismiss()
    }
}
