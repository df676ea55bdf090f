import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// A scrolling page: an optional counter line, the title and an optional subtitle, then the page's
// content (cards), 18 apart. Texts come in already localised; an empty text is left out.
ScrollView {
    id: root
    property string counter
    property string title
    property string subtitle
    default property alias content: column.data

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    contentWidth: availableWidth
    clip: true
    // The page's margin below its last card lies outside the scrolled content: a page a little
    // taller than the window would otherwise show its last card running into the window's edge,
    // as though it ended there, with only the margin left to scroll.
    bottomPadding: 20

    contentData: [
        Item {
            implicitWidth: root.availableWidth
            implicitHeight: column.implicitHeight + 40

            ColumnLayout {
                id: column
                x: 32
                y: 40
                width: parent.width - 64
                spacing: 18

                ColumnLayout {
                    objectName: root.part("header")
                    Layout.fillWidth: true
                    spacing: 4

                    Label {
                        objectName: root.part("counter")
                        visible: root.counter !== ""
                        text: root.counter
                        font.pixelSize: Math.round(12 * UiStyle.textScale)
                        font.weight: Font.DemiBold
                        color: TourStyle.accentInk
                    }
                    Label {
                        objectName: root.part("title")
                        Layout.fillWidth: true
                        text: root.title
                        font.pixelSize: Math.round(UiStyle.pageTitleSize * UiStyle.textScale)
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: root.part("subtitle")
                        Layout.fillWidth: true
                        visible: root.subtitle !== ""
                        text: root.subtitle
                        font.pixelSize: Math.round(13 * UiStyle.textScale)
                        color: TourStyle.secondary
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    ]
}
