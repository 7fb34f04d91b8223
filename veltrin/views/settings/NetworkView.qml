import QtQuick
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Sheets
import Veltrin.Overlays
import Veltrin.Lists
import Veltrin.Forms
import Veltrin.Views.Settings

// The network settings: the system proxy and its bypass list, the loopback
// tool's row, TUN and its stack, the outbound interface, bypassing private
// addresses, the global TUN override's entries and the TCP keep-alive
// values. A typed value is edited in the input dialog, a list on the list
// page; the add row opens the override's add sheet; the loopback row
// starts a tool only Windows has, so here a tap does nothing.
CommonScaffold {
    id: page

    objectName: "networkPage"
    title: L10n.tr("network")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    readonly property NetworkSettingsPage settings: NetworkSettingsPage {}
    readonly property Component inputDialog: Component {
        InputDialog {}
    }
    readonly property Component listPage: Component {
        ListEditView {}
    }
    property var addCandidates: []
    // (Components read the page by id.)
    // qmllint disable unqualified
    readonly property Component addSheet: Component {
        OverrideAddSheet {
            candidates: page.addCandidates
            addText: L10n.tr("addOverrideEntry")
            onChosen: key => page.settings.addTun(key)
        }
    }
    // qmllint enable unqualified

    function openAdd() {
        // The candidates are those free when the sheet opens.
        page.addCandidates = page.settings.tunCandidates();
        Sheets.showFormSheet(page, page.addSheet);
    }

    function edit(key) {
        const field = page.settings.form.fieldOf(key);
        const result = BaseNavigator.showFloatingDialog(page, page.inputDialog, {
            "title": field.title, "labelText": field.title,
            "value": field.value === null || field.value === undefined ? "" : String(field.value),
            "maxLength": field.maxLength, "resetValue": field.resetValue,
            "validator": text => page.settings.form.check(key, text)
        });
        result.finished.connect(() => { if (typeof result.value === "string") page.settings.form.writeKey(key, result.value); });
    }

    function openList(key) {
        const field = key.startsWith("tunOverride.") ? page.settings.tunListOf(key) : page.settings.form.fieldOf(key);
        const result = BaseNavigator.push(page, page.listPage, {
            title: field.title, values: field.values ?? field.value ?? [], maxLength: field.maxLength,
            validator: field.validator ?? Validators.None
        });
        result.finished.connect(() => { if (Array.isArray(result.value)) page.settings.form.writeKey(key, result.value); });
    }

    FormList {
        id: list
        objectName: "networkList"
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
        onRemoveRequested: key => page.settings.removeTun(key)
        onRequested: (key, rowKind) => {
            if (rowKind === FormModel.InputRow)
                page.edit(key);
            else if (key === "tunOverride.add")
                page.openAdd();
            else if (key === "networkSetting.bypassDomain" || key.startsWith("tunOverride."))
                page.openList(key);
        }
    }
}
