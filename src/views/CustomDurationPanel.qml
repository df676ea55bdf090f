import QtQuick
import QtQuick.Controls
import Quelvar

// The small window that hosts the custom-duration sheet; it takes the size of the sheet.
ApplicationWindow {
    id: window
    objectName: "customDurationPanel"
    required property CustomDurationSheetModel sheetModel

    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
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
