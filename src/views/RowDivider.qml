import QtQuick
import QtQuick.Layouts
import Quelvar

// The line callers put between two rows of a card.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: TourStyle.separator
}
