import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The end of every tour: a check, a few words, and a picture of the panel's status area with the
// program's icon standing out, over what a click and a right-click on it do. It changes nothing and
// sums up nothing; the icon follows the chosen style and always shows the active look. Where no tray
// shows the icon there is nothing to click: the words say how Quelvar is reached instead, and the
// picture is left out.
ColumnLayout {
    id: root
    property QtObject appState
    property bool trayShowsIcon: true

    objectName: "tour.done"
    spacing: 12

    MenuBarPreview {
        id: preview
        state: root.appState
        iconColor: "white"
    }

    component Hint: ColumnLayout {
        property alias title: hintTitle.text
        property alias detail: hintDetail.text
        // The two hints share the card's width equally, whatever their texts.
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.preferredWidth: 0
        Layout.alignment: Qt.AlignTop
        spacing: 2
        Label {
            id: hintTitle
            Layout.fillWidth: true
            font.pixelSize: Math.round(13 * UiStyle.textScale)
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Label {
            id: hintDetail
            Layout.fillWidth: true
            font.pixelSize: Math.round(12 * UiStyle.textScale)
            color: TourStyle.secondary
            wrapMode: Text.Wrap
        }
    }

    Rectangle {
        objectName: "tour.done.check"
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 56
        implicitHeight: 56
        radius: 28
        color: TourStyle.accent
        SymbolIcon {
            anchors.centerIn: parent
            name: "checkmark"
            color: "white"
            size: 24
        }
    }
    Label {
        objectName: "tour.done.title"
        Layout.fillWidth: true
        Layout.topMargin: 4
        text: Texts.L("tour.done.title")
        font.pixelSize: Math.round(24 * UiStyle.textScale)
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "tour.done.body"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: Math.round(380 * UiStyle.textScale)
        Layout.fillWidth: true
        text: Texts.L(root.trayShowsIcon ? "tour.done.body" : "tour.done.body_no_tray")
        font.pixelSize: Math.round(13 * UiStyle.textScale)
        color: TourStyle.secondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    TourCard {
        objectName: "tour.done.card"
        visible: root.trayShowsIcon
        Layout.topMargin: 14
        // A layout inside a layout would take all the height; the space below the card is the
        // spacer's.
        Layout.fillHeight: false

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            spacing: 14

            // Only a picture: assistive technologies skip it and read the hints.
            Rectangle {
                objectName: "tour.done.menuBar"
                Layout.fillWidth: true
                implicitHeight: 30
                radius: 8
                color: TourStyle.windowBackground
                Accessible.ignored: true

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 14

                    Item {
                        Layout.fillWidth: true
                    }
                    SymbolIcon {
                        name: "wifi"
                        color: TourStyle.secondary
                        size: 13
                    }
                    SymbolIcon {
                        name: "battery.75"
                        color: TourStyle.secondary
                        size: 13
                    }
                    Rectangle {
                        implicitWidth: 30
                        implicitHeight: 24
                        radius: 6
                        color: TourStyle.accent
                        Image {
                            objectName: "tour.done.menuBar.icon"
                            anchors.centerIn: parent
                            source: preview.iconSource
                            sourceSize: Qt.size(18, 18)
                            width: 18
                            height: 18
                            Accessible.ignored: true
                        }
                    }
                    Label {
                        objectName: "tour.done.menuBar.clock"
                        text: preview.clock
                        font.pixelSize: Math.round(12 * UiStyle.textScale)
                        font.weight: Font.Medium
                        color: TourStyle.secondary
                        Accessible.ignored: true
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: false
                spacing: 12
                Hint {
                    objectName: "tour.done.click"
                    title: Texts.L("tour.done.click")
                    detail: Texts.L("tour.done.click_detail")
                }
                Hint {
                    objectName: "tour.done.rightClick"
                    title: Texts.L("tour.done.right_click")
                    detail: Texts.L("tour.done.right_click_detail")
                }
            }
        }
    }
    Item {
        Layout.fillHeight: true
        Layout.minimumHeight: 12
    }
    Label {
        objectName: "tour.done.footnote"
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        text: Texts.L("tour.done.footnote")
        font.pixelSize: Math.round(12 * UiStyle.textScale)
        color: TourStyle.secondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
