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

    // Whole pixels, so no fraction of the sheet is cut off.
    readonly property size sheetSize: Qt.size(Math.ceil(sheet.implicitWidth), Math.ceil(sheet.implicitHeight))

    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    title: Texts.L("custom.window_title")

    // A window manager holds a window to the size hints it last read and refuses a size outside
    // them, and Qt asks for a size only once: the hints are opened to hold both the old size and
    // the new one before the new one is asked for, and fixed on it after.
    function fitSheet() {
        minimumWidth = Math.min(minimumWidth, sheetSize.width)
        minimumHeight = Math.min(minimumHeight, sheetSize.height)
        maximumWidth = Math.max(maximumWidth, sheetSize.width)
        maximumHeight = Math.max(maximumHeight, sheetSize.height)
        width = sheetSize.width
        height = sheetSize.height
        minimumWidth = sheetSize.width
        minimumHeight = sheetSize.height
        maximumWidth = sheetSize.width
        maximumHeight = sheetSize.height
    }
    onSheetSizeChanged: fitSheet()
    Component.onCompleted: fitSheet()

    CustomDurationSheet {
        id: sheet
        anchors.fill: parent
        model: window.sheetModel
    }
}
