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

    implicitWidth: 800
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
                font.pixelSize: 20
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
            font.pixelSize: 12
            color: TourStyle.secondary
            wrapMode: Text.Wrap
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            // A table of four columns: the setting at most 220 wide, the three values sharing the
            // rest alike.
            ColumnLayout {
                id: table
                objectName: root.part("table")
                width: parent.width - 16
                spacing: 12
                readonly property real valueWidth: (width - 220 - 3 * 20) / 3

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 20
                    component Heading: Label {
                        Layout.preferredWidth: table.valueWidth
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                    Heading { text: Texts.L("profile.inheritance.setting"); Layout.preferredWidth: 220 }
                    Heading { text: Texts.L("profile.inheritance.default") }
                    Heading { objectName: root.part("selectedColumn"); text: root.model ? root.model.title : "" }
                    Heading { text: Texts.L("profile.inheritance.running_column") }
                }

                Repeater {
                    model: root.model ? root.model.comparisonRows : []
                    delegate: ColumnLayout {
                        id: row
                        required property var modelData
                        objectName: root.part("row." + modelData.setting)
                        Layout.fillWidth: true
                        spacing: 12

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 20
                            Label {
                                Layout.preferredWidth: 220
                                text: row.modelData.title
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                            }
                            Label {
                                objectName: root.part("row." + row.modelData.setting + ".default")
                                Layout.preferredWidth: table.valueWidth
                                text: row.modelData.defaultText
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                            }
                            ColumnLayout {
                                Layout.preferredWidth: table.valueWidth
                                spacing: 2
                                Label {
                                    objectName: root.part("row." + row.modelData.setting + ".selected")
                                    Layout.fillWidth: true
                                    text: row.modelData.selectedText
                                    font.pixelSize: 12
                                    wrapMode: Text.Wrap
                                }
                                Label {
                                    objectName: root.part("row." + row.modelData.setting + ".tag")
                                    visible: row.modelData.tag !== ""
                                    text: row.modelData.tag
                                    font.pixelSize: 10
                                    color: TourStyle.secondary
                                }
                            }
                            Label {
                                objectName: root.part("row." + row.modelData.setting + ".running")
                                Layout.preferredWidth: table.valueWidth
                                text: row.modelData.runningText
                                font.pixelSize: 12
                                color: row.modelData.changed ? TourStyle.accent : TourStyle.primary
                                wrapMode: Text.Wrap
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
            font.pixelSize: 11
            color: TourStyle.secondary
        }
    }
}
