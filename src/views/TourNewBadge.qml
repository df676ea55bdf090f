import QtQuick
import QtQuick.Controls
import Quelvar

// "New" in accent on a pale accent capsule (pale enough that the accent text keeps 4.5:1 on the
// card); upper-cased for display whatever the translation's case.
Label {
    text: Texts.L("tour.new_badge")
    font.pixelSize: Math.round(10 * UiStyle.textScale)
    font.bold: true
    font.capitalization: Font.AllUppercase
    color: TourStyle.accentInk
    leftPadding: 6
    rightPadding: 6
    topPadding: 2
    bottomPadding: 2
    background: Rectangle {
        radius: 5
        color: Qt.rgba(TourStyle.accent.r, TourStyle.accent.g, TourStyle.accent.b, 0.12)
    }
}
