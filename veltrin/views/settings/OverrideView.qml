import QtQuick
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Sheets
import Veltrin.Overlays
import Veltrin.Lists
import Veltrin.Controls
import Veltrin.Editor
import Veltrin.Forms
import Veltrin.Views.Settings

// One section of the core's configuration as overridden keys, for any
// section's description: the empty state until a key is added, else the
// rows of the added keys by section, each with its remove button and the
// row of its field's kind (switch, choices, a typed value, a list page, a
// map page in a sheet, a protocol page); the add sheet and the quick edit
// in YAML.
CommonScaffold {
    id: view

    required property OverridePage model

    objectName: "overridePage"
    title: model.title
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    actions: (view.model.empty ? [] : [{
                glyph: "add",
                tooltip: view.model.addEntryText,
                onPressed: view.model.canAdd ? () => view.openAdd() : null
            }]).concat(view.model.hasQuickEdit ? [{
                glyph: "edit",
                tooltip: L10n.tr("quickEdit"),
                onPressed: () => view.openQuickEdit()
            }] : [])

    function openAdd() {
        // The candidates are those free when the sheet opens.
        view.addCandidates = view.model.candidates();
        Sheets.showFormSheet(view, addSheet);
    }

    function edit(key) {
        const field = view.model.form.fieldOf(key);
        const result = BaseNavigator.showFloatingDialog(view, inputDialog, {
            "title": field.title, "labelText": field.title,
            "value": field.value === null || field.value === undefined ? "" : String(field.value),
            "maxLength": field.maxLength, "validator": text => view.model.form.check(key, text)
        });
        result.finished.connect(() => { if (typeof result.value === "string") view.model.form.writeKey(key, result.value); });
    }

    function openList(key) {
        const list = view.model.listOf(key);
        const result = BaseNavigator.push(view, listPage, {
            title: list.title, values: list.values ?? [], maxLength: list.maxLength, validator: list.validator
        });
        result.finished.connect(() => { if (Array.isArray(result.value)) view.model.form.writeKey(key, result.value); });
    }

    // A map (a nameserver policy): its draft edited on the map page of a
    // nested sheet, written when the page saves.
    function openMap(key) {
        view.mapKey = key;
        view.mapTitle = view.model.form.fieldOf(key).title;
        view.mapForm = view.model.mapForm(key);
        Sheets.showFormSheet(view, mapSheet);
    }

    function openProtocol(key) {
        BaseNavigator.push(view, protocolPage, { title: key.substring(key.indexOf(".") + 1), form: view.model.protocolForm(key) });
    }

    // The quick edit closes only once its text is applied, or its failure
    // is confirmed as a discard.
    function openQuickEdit() {
        const initial = view.model.quickEditText();
        BaseNavigator.push(view, editorPage, {
            // No save action, yet the text is the user's to edit.
            title: view.model.title, initialText: initial, schema: view.model.editorSchema, readOnly: false,
            pop: (title, content) => new Promise(resolve => content.readText(text => {
                const failure = view.model.applyQuickEdit(initial, text);
                if (failure.length === 0) {
                    resolve(true);
                    return;
                }
                const asked = BaseNavigator.showFloatingDialog(view, messageDialog, {
                    message: failure + "\n\n" + L10n.tr("discardChanges"), destructive: true
                });
                asked.finished.connect(() => resolve(asked.value === true));
            }))
        });
    }

    readonly property Component inputDialog: Component {
        InputDialog {}
    }
    readonly property Component messageDialog: Component {
        MessageDialog {}
    }
    readonly property Component listPage: Component {
        ListEditView {}
    }
    readonly property Component editorPage: Component {
        EditorPage {}
    }
    readonly property Component protocolPage: Component {
        SniffProtocolView {}
    }
    property var addCandidates: []
    property string mapKey: ""
    property string mapTitle: ""
    property FormModel mapForm: null
    // (Components read the page by id.)
    // qmllint disable unqualified
    readonly property Component addSheet: Component {
        OverrideAddSheet {
            candidates: view.addCandidates
            addText: view.model.addEntryText
            onChosen: key => view.model.add(key)
        }
    }

    Loader {
        anchors.fill: parent
        active: view.model.empty
        sourceComponent: NullStatus {
            label: view.model.emptyTitle
            description: view.model.description
            illustration: ({ "dns": Illustrations.Dns, "ntp": Illustrations.Ntp, "sniffer": Illustrations.Sniffer, "tun": Illustrations.Tun })[view.model.illustration] ?? Illustrations.Data
            button: TonalButton {
                objectName: "emptyAddEntry"
                glyph: "add"
                label: view.model.addEntryText
                activated: () => view.openAdd()
            }
        }
    }

    readonly property Component mapSheet: Component {
        NestedFormSheet {
            form: view.mapForm
            page: Component {
                MapEditView {
                    title: view.mapTitle
                    form: view.mapForm
                    fieldKey: view.mapKey
                }
            }
        }
    }

    // qmllint enable unqualified

    FormList {
        id: list
        objectName: "overrideList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        visible: !view.model.empty
        form: view.model.form
        topMargin: (view.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(list))
        bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(list)) + 20
        // qmllint disable unqualified
        footer: ListFooter {
            width: list.width
            footerText: view.model.description
        }
        // qmllint enable unqualified
        onRemoveRequested: key => view.model.remove(key)
        onRequested: (key, rowKind) => {
            if (rowKind === FormModel.InputRow)
                view.edit(key);
            else if (view.model.isList(key))
                view.openList(key);
            else if (view.model.isMap(key))
                view.openMap(key);
            else
                view.openProtocol(key);
        }
    }
}
