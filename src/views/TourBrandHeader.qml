import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The program's name and version under the status item's icon, drawn as the tray draws it at this
// moment: the chosen style, active or idle. `appState` is the state object.
Control {
    id: root
    property QtObject appState
    property string version

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    Layout.fillWidth: true
    leftPadding: 8
    rightPadding: 8
    topPadding: 14
    bottomPadding: 16

    BrandHeaderModel {
        id: model
        state: root.appState
        version: root.version
        iconColor: TourStyle.primary
    }

    contentItem: RowLayout {
        spacing: 8

        Image {
            objectName: root.part("icon")
            source: model.iconSource
            sourceSize: Qt.size(18, 18)
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Accessible.ignored: true
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            Label {
                objectName: root.part("name")
                // The brand is never translated.
                text: "Quelvar"
                font.pixelSize: Math.round(13 * UiStyle.textScale)
                font.bold: true
            }
            Label {
                objectName: root.part("version")
                Layout.fillWidth: true
                text: model.versionText
                font.pixelSize: Math.round(11 * UiStyle.textScale)
                color: TourStyle.secondary
                wrapMode: Text.Wrap
            }
        }
    }
}
