import QtQuick
import Quelvar

// The welcome picture, fitted to the frame the caller gives it with its proportions kept. Its
// rounded corners are part of the drawing.
Item {
    implicitWidth: 360
    implicitHeight: 230
    Accessible.role: Accessible.Graphic
    Accessible.name: Texts.L("tour.illustration.label")

    Image {
        anchors.fill: parent
        source: "qrc:/images/WelcomeThumbFreedom.svg"
        sourceSize: Qt.size(Math.max(1, width), Math.max(1, height))
        fillMode: Image.PreserveAspectFit
    }
}
