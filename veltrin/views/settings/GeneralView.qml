import QtQuick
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
// opens the ports form, the hosts row the map editor in a nested form
// sheet, the on-demand row its page, an action row runs its command.
CommonScaffold {
    id: page

    objectName: "generalPage"
    title: L10n.tr("general")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    function edit(key) {
        const field = page.settings.form.fieldOf(key);
        const result = BaseNavigator.showFloatingDialog(page, page.inputDialog, {
            "title": field.title, "labelText": field.title, "value": field.value, "maxLength": field.maxLength,
            "obscureText": field.secret, "resetValue": field.resetValue,
            "validator": text => page.settings.form.check(key, text)
        });
        result.finished.connect(() => { if (typeof result.value === "string") page.settings.form.writeKey(key, result.value); });
    }

    readonly property GeneralSettingsPage settings: GeneralSettingsPage {}
    readonly property Command action: Command {}
    readonly property Component inputDialog: Component {
        InputDialog {}
    }
    readonly property Component onDemandPage: Component {
        OnDemandView {}
    }
    readonly property Component portsForm: Component {
        PortsForm {}
    }
    // The hosts: a nested form sheet around a draft of the map, its page
    // the map editor.
    readonly property Component hostsSheet: Component {
        NestedFormSheet {
            id: hostsSheet
            readonly property HostsFormPage hosts: HostsFormPage {}
            form: hostsSheet.hosts.form
            // qmllint disable unqualified
            page: Component {
                MapEditView {
                    title: "Hosts"
                    form: hostsSheet.hosts.form
                    fieldKey: hostsSheet.hosts.fieldKey
                }
            }
            // qmllint enable unqualified
        }
    }

    FormList {
        id: list
        objectName: "generalList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        form: page.settings.form
        topMargin: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(list))
        bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(list)) + 20
        // qmllint disable unqualified
        header: ManagedSettingsHint {
            width: list.width
            keys: page.settings.managedKeys
        }
        // qmllint enable unqualified
        onRequested: (key, rowKind) => {
            if (rowKind === FormModel.InputRow)
                page.edit(key);
            else if (key === "page.onDemand")
                BaseNavigator.push(page, page.onDemandPage);
            else if (rowKind === FormModel.OpenRow)
                Sheets.showFormSheet(page, key === "patchClashConfig.hosts" ? page.hostsSheet : page.portsForm);
            else {
                page.action.name = key;
                page.action.run([]);
            }
        }
    }
}
