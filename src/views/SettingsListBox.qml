import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// A list outlined by a thin rounded border, unfilled, as wide as offered. The caller puts in the
// rows (a RowDivider before every row but the first) or a placeholder while the list is empty.
Control {
    id: root
    default property alias content: column.data

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    Layout.fillWidth: true
    padding: 0
    font.pixelSize: Math.round(13 * UiStyle.textScale)

    background: Rectangle {
        objectName: root.part("box")
        color: "transparent"
        radius: 8
        // A Rectangle's border lies inside its edge.
        border.width: 1
        border.color: TourStyle.separator
    }
    contentItem: ColumnLayout {
        id: column
        spacing: 0
    }
}
