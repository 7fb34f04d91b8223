import QtQuick
import Veltrin.Ui
import Veltrin.Navigation
import Veltrin.Forms
import Veltrin.Views.Profiles

// The edit page of a subscription or file profile: its form (name, link,
// age secret key, automatic update and its interval, the device headers)
// under the issue banner; Save stores it and closes the page, or with an
// issue shows it and stays. Back closes at once, the typed changes dropped.
FormPage {
    id: editPage

    property ProfileEditor editor: null

    objectName: "profileEditPage"
    title: L10n.tr("edit")
    form: editor ? editor.form : null
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    onSaveRequested: {
        if (editPage.editor)
            editPage.editor.save();
    }

    Connections {
        target: editPage.editor
        function onSaved() {
            BaseNavigator.pop(editPage);
        }
    }
}
