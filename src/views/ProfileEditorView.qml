import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// The sheet that names a new profile (no `profileId`) or renames one. Save (or Return) hands the
// finished profile to the presenter through `saved`, Cancel (or Escape) reports `cancelled`; the
// sheet stores nothing and does not close itself. `initialName` is the field's first text; a
// rename without one starts from the name the list shows.
Control {
    id: root
    property QtObject appState
    property string profileId
    property string initialName
    signal saved(var profile)
    signal cancelled()

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    implicitWidth: Math.round(360 * UiStyle.textScale)
    padding: 24

    ProfileEditorModel {
        id: editor
        state: root.appState
        profileId: root.profileId
        name: field.text
        onSaved: (profile) => root.saved(profile)
    }

    Keys.onEscapePressed: root.cancelled()
    Keys.onReturnPressed: editor.save()
    Keys.onEnterPressed: editor.save()

    contentItem: ColumnLayout {
        spacing: 18

        Label {
            objectName: root.part("title")
            Layout.fillWidth: true
            text: Texts.L(editor.isNew ? "profile.new_title" : "profile.edit_title")
            font.pixelSize: Math.round(15 * UiStyle.textScale)
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        TextField {
            id: field
            objectName: root.part("name")
            Layout.fillWidth: true
            placeholderText: Texts.L("profile.name")
            focus: true
            // Set once: what the user types is never overwritten by a later change of the list.
            // Selected, so that typing replaces it.
            Component.onCompleted: {
                text = root.initialName !== "" ? root.initialName : editor.shownName
                selectAll()
            }
            // Return and Escape reach the sheet's own handlers: the field passes them on, so
            // handling them here as well would save twice.
        }
        Label {
            objectName: root.part("note")
            Layout.fillWidth: true
            visible: editor.isNew
            text: Texts.L("profile.inheritance.new_note")
            font.pixelSize: Math.round(12 * UiStyle.textScale)
            color: TourStyle.secondary
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: root.part("cancel")
                text: Texts.L("profile.cancel")
                onClicked: root.cancelled()
            }
            Item { Layout.fillWidth: true }
            ProminentButton {
                objectName: root.part("save")
                text: Texts.L("profile.save")
                enabled: editor.canSave
                onClicked: editor.save()
            }
        }
    }
}
