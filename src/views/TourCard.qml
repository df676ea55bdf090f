import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// A rounded box of rows under an optional heading. Without a title there is neither heading nor the
// gap above the box. Rows bring their own vertical padding; dividers between them are the caller's.
ColumnLayout {
    id: root
    property string title
    default property alias content: box.data

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    Layout.fillWidth: true
    spacing: 6

    data: [
        Label {
            objectName: root.part("title")
            Layout.fillWidth: true
            Layout.leftMargin: UiStyle.cardHeadingIndent
            visible: root.title !== ""
            text: root.title
            font.pixelSize: Math.round(UiStyle.cardHeadingSize * UiStyle.textScale)
            font.weight: Font.DemiBold
            font.capitalization: UiStyle.cardHeadingUppercase ? Font.AllUppercase : Font.MixedCase
            color: UiStyle.cardHeadingSecondary ? TourStyle.secondary : TourStyle.primary
            wrapMode: Text.Wrap
        },
        Rectangle {
            objectName: root.part("box")
            Layout.fillWidth: true
            implicitHeight: box.implicitHeight
            implicitWidth: box.implicitWidth + 28
            radius: UiStyle.cardRadius
            color: TourStyle.card
            border.width: 1
            border.color: TourStyle.separator

            ColumnLayout {
                id: box
                x: 14
                width: parent.width - 28
                spacing: 0
            }
        }
    ]
}
