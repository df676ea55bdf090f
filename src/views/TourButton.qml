import QtQuick
import QtQuick.Controls
import Quelvar

// A button of the tour's footer and welcome screen, in the large size. `prominent` fills it with
// the accent (the step's primary action); `quiet` draws only its text, dimmed (leaving or going
// back where that is the lesser choice).
ProminentButton {
    id: root
    property bool quiet

    prominent: false
    flat: quiet
    font.pixelSize: Math.round(13 * UiStyle.textScale)
    leftPadding: quiet ? 8 : 16
    rightPadding: quiet ? 8 : 16
    topPadding: 7
    bottomPadding: 7
    palette.buttonText: quiet ? TourStyle.secondary : TourStyle.primary
    Accessible.name: text
}
