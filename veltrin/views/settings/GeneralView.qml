import QtQuick
import Veltrin.Ui
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Sheets
import Veltrin.Scaffold
import Veltrin.Forms
import Veltrin.Views.Settings

// The general settings: one list of the page's fields (its table is
// settings_rules.cpp) under the managed-settings hint. Switches and options
// write as they change; a text row asks in the input dialog, the port row
// opens the ports form, an action row runs its command.
CommonScaffold {
    id: page

    objectName: "generalPage"
    title: L10n.tr("general")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    function edit(key) {
        const field = model.form.fieldOf(key);
        const result = BaseNavigator.showFloatingDialog(page, inputDialog, {
            "title": field.title, "labelText": field.title, "value": field.value, "maxLength": field.maxLength,
            "obscureText": field.secret, "validator": text => model.form.check(key, text)
        });
        result.finished.connect(() => { if (typeof result.value === "string") model.form.writeKey(key, result.value); });
    }

    GeneralSettingsPage {
        id: model
    }
    Command {
        id: action
    }
    Component {
        id: inputDialog
        InputDialog {}
    }
    Component {
        id: portsForm
        PortsForm {}
    }

    FormList {
        id: list
        objectName: "generalList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        form: model.form
        topMargin: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(list))
        bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(list)) + 20
        header: ManagedSettingsHint {
            width: list.width
            keys: model.managedKeys
        }
        onRequested: (key, rowKind) => {
            if (rowKind === FormModel.InputRow)
                page.edit(key);
            else if (rowKind === FormModel.OpenRow)
                Sheets.showFormSheet(page, portsForm);
            else {
                action.name = key;
                action.run([]);
            }
        }
    }
}
