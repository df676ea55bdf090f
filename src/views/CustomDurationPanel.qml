import QtQuick
import QtQuick.Controls
import Quelvar

// The small window that hosts the custom-duration sheet; it takes the size of the sheet. It asks the
// window manager for a title and a close button only, and its fixed size leaves nothing to resize
// or maximise.
ApplicationWindow {
    id: window
    objectName: "customDurationPanel"
    required property CustomDurationSheetModel sheetModel

    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    title: Texts.L("custom.window_title")
    width: sheet.implicitWidth
    height: sheet.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    CustomDurationSheet {
        id: sheet
        anchors.fill: parent
        model: window.sheetModel
    }
}
