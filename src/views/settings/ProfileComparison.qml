import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The comparison sheet: every session setting with its default, the entry shown and the running
// session's value, the running value accented where it reads differently from the entry it came
// from. It only shows; Close (or Escape) changes nothing.
Control {
    id: root
    property ProfilesPageModel model
    signal closed()

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    // Grows with the text; the sheet keeps it inside the window.
    implicitWidth: Math.round(800 * UiStyle.textScale)
    implicitHeight: 570
    padding: 24
    focus: true
    Keys.onEscapePressed: root.closed()

    contentItem: ColumnLayout {
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: root.part("title")
                Layout.fillWidth: true
                text: Texts.L("profile.inheritance.compare_title")
                font.pixelSize: Math.round(20 * UiStyle.textScale)
                font.bold: true
                wrapMode: Text.Wrap
            }
            Button {
                objectName: root.part("close")
                text: Texts.L("profile.inheritance.close")
                onClicked: root.closed()
            }
        }
        Label {
            objectName: root.part("note")
            Layout.fillWidth: true
            text: Texts.L("profile.inheritance.compare_note")
            font.pixelSize: Math.round(12 * UiStyle.textScale)
            color: TourStyle.secondary
            wrapMode: Text.Wrap
        }
        ScrollView {
            id: scroller
            objectName: root.part("scroll")
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            // The bar is in sight while there is more to scroll to, and away while every row
            // shows: an empty track would only take room.
            ScrollBar.vertical.policy: scroller.contentHeight > scroller.availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

            // One grid of four columns: the setting at most 220 wide, the three values sharing the
            // rest alike. Every cell has its column's width, so a column's cells line up whatever
            // their text, and texts wrap between words only.
            ColumnLayout {
                id: table
                objectName: root.part("table")
                width: parent.width - 16
                spacing: 12
                readonly property real settingWidth: Math.round(220 * UiStyle.textScale)
                readonly property real gap: 20
                readonly property real valueWidth: Math.max(0, (width - settingWidth - 3 * gap) / 3)

                // A value's cell; each use gives it its column's width.
                component Cell: Label {
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    font.pixelSize: Math.round(12 * UiStyle.textScale)
                    wrapMode: Text.WordWrap
                }

                Row {
                    objectName: root.part("header")
                    spacing: table.gap
                    component Heading: Cell {
                        font.weight: Font.DemiBold
                    }
                    Heading { text: Texts.L("profile.inheritance.setting"); width: table.settingWidth }
                    Heading { text: Texts.L("profile.inheritance.default"); width: table.valueWidth }
                    Heading { objectName: root.part("selectedColumn"); text: root.model ? root.model.title : ""; width: table.valueWidth }
                    Heading { text: Texts.L("profile.inheritance.running_column"); width: table.valueWidth }
                }

                Repeater {
                    model: root.model ? root.model.comparisonRows : []
                    delegate: ColumnLayout {
                        id: row
                        required property var modelData
                        objectName: root.part("row." + modelData.setting)
                        Layout.fillWidth: true
                        spacing: 12

                        Row {
                            spacing: table.gap
                            Cell {
                                objectName: root.part("row." + row.modelData.setting + ".title")
                                width: table.settingWidth
                                text: row.modelData.title
                            }
                            Cell {
                                objectName: root.part("row." + row.modelData.setting + ".default")
                                width: table.valueWidth
                                text: row.modelData.defaultText
                            }
                            Column {
                                width: table.valueWidth
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2
                                Cell {
                                    objectName: root.part("row." + row.modelData.setting + ".selected")
                                    width: parent.width
                                    anchors.verticalCenter: undefined
                                    text: row.modelData.selectedText
                                }
                                Cell {
                                    objectName: root.part("row." + row.modelData.setting + ".tag")
                                    width: parent.width
                                    anchors.verticalCenter: undefined
                                    visible: row.modelData.tag !== ""
                                    text: row.modelData.tag
                                    font.pixelSize: Math.round(10 * UiStyle.textScale)
                                    color: TourStyle.secondary
                                }
                            }
                            Cell {
                                objectName: root.part("row." + row.modelData.setting + ".running")
                                width: table.valueWidth
                                text: row.modelData.runningText
                                color: row.modelData.changed ? TourStyle.accentInk : TourStyle.primary
                            }
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: TourStyle.separator
                        }
                    }
                }
            }
        }
        Label {
            objectName: root.part("session")
            Layout.fillWidth: true
            text: root.model ? root.model.sessionName : ""
            font.pixelSize: Math.round(11 * UiStyle.textScale)
            color: TourStyle.secondary
        }
    }
}
