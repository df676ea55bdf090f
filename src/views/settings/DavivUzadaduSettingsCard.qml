import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The sleep-control card: the privileged component that lets the program keep a closed laptop
// awake and switch Low Power Mode without a password each time. Shows whether it is in place,
// installs it, and says how the last installation ended; nothing here removes it. Where the system
// grants this to the session itself, there is nothing to install: the card says whether the
// control is ready and offers no button.
TourCard {
    id: root
    property QtObject appState

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    title: Texts.L("tour.lid.davivuzadadu")

    DavivUzadaduCardModel {
        id: card
        state: root.appState
    }

    SettingsNote {
        objectName: root.part("honesty")
        visible: card.noteText !== ""
        text: card.noteText
        symbol: "info.circle"
        isWarning: true
    }
    RowDivider {
        visible: card.noteText !== ""
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SymbolIcon {
                objectName: root.part("status.icon")
                name: card.installed ? "checkmark.shield.fill" : "shield.slash"
                color: card.installed ? TourStyle.success : TourStyle.warning
                size: 15
            }
            Label {
                objectName: root.part("status.text")
                Layout.fillWidth: true
                text: card.statusText
                font.pixelSize: Math.round(13 * UiStyle.textScale)
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            BusyIndicator {
                objectName: root.part("progress")
                visible: card.offersInstall && card.installing
                running: visible
                implicitWidth: 20
                implicitHeight: 20
            }
            Button {
                objectName: root.part("install")
                visible: card.offersInstall
                enabled: !card.installing
                text: Texts.L(card.installing ? "settings.trusted_networks.davivuzadadu_installing"
                                              : "settings.trusted_networks.davivuzadadu_install")
                onClicked: card.install()
            }
        }
        Label {
            objectName: root.part("result")
            Layout.fillWidth: true
            visible: card.resultText !== ""
            text: card.resultText
            font.pixelSize: Math.round(12 * UiStyle.textScale)
            color: card.resultIsSuccess ? TourStyle.success : TourStyle.warning
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Label {
            objectName: root.part("explainer")
            Layout.fillWidth: true
            text: card.explainerText
            font.pixelSize: Math.round(12 * UiStyle.textScale)
            color: TourStyle.secondary
            wrapMode: Text.Wrap
        }
    }
}
