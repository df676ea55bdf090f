import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The release notes of an update, one card, newest first, a divider between notes. A note whose
// feature is set up in a step carries the new badge, and a link to that step when the step is in
// this tour. Rows are told apart by position, so two equal notes are two rows.
TourCard {
    id: root
    // Maps of {symbol, titleKey, detailKey, setUpIn ("" for none)}.
    property var notes: []
    // The 1-based number of a step (raw value) in this tour, 0 when it is not in it.
    property var stepNumber: (step) => 0
    signal go(string step)

    objectName: "tour.whatsNew"

    Repeater {
        model: root.notes
        ColumnLayout {
            id: entry
            required property var modelData
            required property int index
            readonly property string setUpIn: modelData.setUpIn || ""
            readonly property int number: setUpIn === "" ? 0 : root.stepNumber(setUpIn)
            Layout.fillWidth: true
            spacing: 0

            RowDivider {
                objectName: "tour.whatsNew.divider." + entry.index
                visible: entry.index > 0
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                spacing: 12

                Item {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 22
                    implicitHeight: 18
                    SymbolIcon {
                        objectName: "tour.whatsNew.icon." + entry.index
                        anchors.centerIn: parent
                        name: entry.modelData.symbol
                        color: TourStyle.accentInk
                        size: 15
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3

                    RowLayout {
                        id: titleLine
                        Layout.fillWidth: true
                        spacing: 6
                        // As wide as the title needs, so the badge sits right after it; wrapped
                        // only when the line runs out.
                        Label {
                            objectName: "tour.whatsNew.title." + entry.index
                            Layout.maximumWidth: titleLine.width - (badge.visible ? badge.implicitWidth + 6 : 0)
                            text: Texts.L(entry.modelData.titleKey)
                            font.pixelSize: Math.round(13 * UiStyle.textScale)
                            font.weight: Font.DemiBold
                            wrapMode: Text.Wrap
                        }
                        TourNewBadge {
                            id: badge
                            objectName: "tour.whatsNew.badge." + entry.index
                            visible: entry.setUpIn !== ""
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }
                    Label {
                        objectName: "tour.whatsNew.detail." + entry.index
                        Layout.fillWidth: true
                        text: Texts.L(entry.modelData.detailKey)
                        font.pixelSize: Math.round(12 * UiStyle.textScale)
                        color: TourStyle.secondary
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "tour.whatsNew.link." + entry.index
                        visible: entry.number > 0
                        text: Texts.L("tour.news.set_up_in", entry.number)
                        font.pixelSize: Math.round(12 * UiStyle.textScale)
                        font.underline: linkArea.containsMouse
                        color: TourStyle.accentInk
                        Accessible.role: Accessible.Link
                        Accessible.name: text
                        Accessible.onPressAction: root.go(entry.setUpIn)

                        MouseArea {
                            id: linkArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.go(entry.setUpIn)
                        }
                    }
                }
            }
        }
    }
}
