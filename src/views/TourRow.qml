import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// One line of a card: the title (with the new badge when `isNew`) over an optional caption, then
// the row's control (a switch, picker, button or value) at the trailing edge. Long texts wrap and
// the row grows; nothing is cut off.
Control {
    id: root
    property string title
    property string caption
    property bool isNew
    default property alias control: controlSlot.data

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    Layout.fillWidth: true
    topPadding: 10
    bottomPadding: 10
    leftPadding: 0
    rightPadding: 0

    contentItem: RowLayout {
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            // The title, then the badge right after it. Laid out by hand: the title is as wide as
            // it needs on one line and narrower (wrapped) only when space runs out, and a wrapped
            // text's height must follow its width, which a row layout does not track.
            Item {
                id: titleLine
                Layout.fillWidth: true
                implicitHeight: Math.max(titleLabel.implicitHeight, badge.visible ? badge.implicitHeight : 0)
                implicitWidth: Math.ceil(titleWidth.advanceWidth) + 1 + (badge.visible ? 6 + badge.implicitWidth : 0)

                Label {
                    id: titleLabel
                    objectName: root.part("title")
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, Math.min(Math.ceil(titleWidth.advanceWidth) + 1,
                                                titleLine.width - (badge.visible ? 6 + badge.implicitWidth : 0)))
                    text: root.title
                    font.pixelSize: Math.round(13 * UiStyle.textScale)
                    wrapMode: Text.Wrap

                    TextMetrics {
                        id: titleWidth
                        font: titleLabel.font
                        text: titleLabel.text
                    }
                }
                TourNewBadge {
                    id: badge
                    objectName: root.part("badge")
                    x: titleLabel.width + 6
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.isNew
                }
            }
            Label {
                objectName: root.part("caption")
                Layout.fillWidth: true
                visible: root.caption !== ""
                text: root.caption
                font.pixelSize: Math.round(12 * UiStyle.textScale)
                color: TourStyle.secondary
                wrapMode: Text.Wrap
            }
        }
        // At least 8 more between the text and the control.
        Item {
            implicitWidth: 8
        }
        RowLayout {
            id: controlSlot
            objectName: root.part("control")
            spacing: 8
        }
    }
}
