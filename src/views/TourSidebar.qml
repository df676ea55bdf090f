import QtQuick
import QtQuick.Layouts
import Quelvar

// The 200-wide navigation column; its entries stack from the top, 2 apart. Modern look: a
// translucent rounded panel inset 8 from the leading, top and bottom edges. Classic look: a tinted
// column against the window's edges, closed by a divider.
Item {
    id: root
    default property alias content: column.data

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    readonly property int columnWidth: Math.round(200 * UiStyle.textScale)

    Layout.fillHeight: true
    implicitWidth: UiStyle.translucentSidebar ? columnWidth + UiStyle.sidebarInset : columnWidth + 1
    implicitHeight: column.implicitHeight + 28 + 16 + 2 * UiStyle.sidebarInset

    data: [
        Rectangle {
            id: panel
            objectName: root.part("panel")
            x: UiStyle.sidebarInset
            y: UiStyle.sidebarInset
            width: root.columnWidth
            height: root.height - 2 * UiStyle.sidebarInset
            radius: UiStyle.sidebarRadius
            color: UiStyle.translucentSidebar
                   ? Qt.rgba(TourStyle.card.r, TourStyle.card.g, TourStyle.card.b, 0.6)
                   : Qt.rgba(TourStyle.primary.r, TourStyle.primary.g, TourStyle.primary.b, 0.05)
            border.width: UiStyle.translucentSidebar ? 1 : 0
            border.color: TourStyle.separator

            ColumnLayout {
                id: column
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.topMargin: 28
                anchors.bottomMargin: 16
                spacing: 2
            }
        },
        Rectangle {
            objectName: root.part("divider")
            visible: !UiStyle.translucentSidebar
            x: root.columnWidth
            width: 1
            height: root.height
            color: TourStyle.separator
        }
    ]
}
