import QtQuick
import QtQuick.Controls
import Quelvar

// A button of the tour's footer and welcome screen, in the large size. `prominent` fills it with
// the accent (the step's primary action); `quiet` draws only its text, dimmed (leaving or going
// back where that is the lesser choice).
Button {
    id: root
    property bool prominent
    property bool quiet

    flat: quiet
    highlighted: prominent
    font.pixelSize: 13
    leftPadding: quiet ? 8 : 16
    rightPadding: quiet ? 8 : 16
    topPadding: 7
    bottomPadding: 7
    palette.highlight: TourStyle.accent
    palette.highlightedText: "white"
    palette.button: prominent ? TourStyle.accent : undefined
    palette.buttonText: prominent ? "white" : quiet ? TourStyle.secondary : TourStyle.primary
    Accessible.name: text
}
