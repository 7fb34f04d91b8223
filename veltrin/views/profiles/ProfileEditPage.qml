import QtQuick
import Veltrin.Ui
import Veltrin.Navigation
import Veltrin.Forms
import Veltrin.Editor
import Veltrin.Views.Profiles

// The edit page of a subscription or file profile: its form (name, link,
// age secret key, automatic update and its interval, the device headers)
// under the issue banner, then the profile's file (edited in the editor
// page or replaced by an upload, kept until Save). Save stores it and
// closes the page, or with an issue shows it and stays; with new file
// content the core checks it first. Back closes at once, the typed changes
// dropped, unless there is new file content: then it asks. Leaving applies
// the current profile again when it is stale.
FormPage {
    id: editPage

    property ProfileEditor editor: null

    objectName: "profileEditPage"
    title: L10n.tr("edit")
    form: editor ? editor.form : null
    enabled: !(editor && editor.saving)
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    onSaveRequested: {
        if (editPage.editor)
            editPage.editor.save();
    }
    // Components reach the page around them (6.4 lints them unbound).
    // qmllint disable unqualified
    list.footer: ProfileFileRow {
        width: editPage.list.width
        editor: editPage.editor
        onEditRequested: {
            if (!editPage.editor.saving)
                BaseNavigator.push(editPage, fileEditor);
        }
    }
    // qmllint enable unqualified

    Component.onCompleted: editPage.CommonPopScope.onPop = () => editPage.editor ? editPage.editor.requestBack() : true
    Component.onDestruction: {
        if (editPage.editor)
            editPage.editor.closed();
    }

    Connections {
        target: editPage.editor
        function onSaved() {
            BaseNavigator.pop(editPage);
        }
    }

    // qmllint disable unqualified
    Component {
        id: fileEditor
        EditorPage {
            id: fileEditorPage
            objectName: "profileFileEditor"
            title: editPage.editor.fileTitle
            readOnly: false
            Component.onCompleted: editPage.editor.openFile(model)

            Connections {
                target: editPage.editor
                function onFileEdited() {
                    BaseNavigator.pop(fileEditorPage);
                }
            }
        }
    }
    // qmllint enable unqualified
}
