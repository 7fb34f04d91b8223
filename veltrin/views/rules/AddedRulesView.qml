import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Sheets
import Veltrin.Lists
import Veltrin.Forms
import Veltrin.Views.Rules

// The added rules: the global ones (no profile) or one profile's own, in
// their stored order. Search, add one with the rule form or several from
// the quick actions, edit by a tap, reorder by a long press, select and
// delete; every change is written at once (no save).
ListEditorPage {
    id: page

    // null: the global added rules; else the owning profile's id (text).
    property var profileId: null
    // The profile's groups and proxies: offered by the form and known to
    // the rows.
    property var targets: []
    readonly property RuleListPage rules: RuleListPage {
        profileId: page.profileId
    }

    function addOrUpdate(rule) {
        const result = Sheets.showFormSheet(page, ruleForm, { "rule": rule === undefined ? null : rule });
        result.finished.connect(() => {
            // A form closed with the page, or dismissed, writes nothing.
            if (result.value)
                page.rules.put(result.value);
        });
    }

    objectName: "addedRulesPage"
    title: L10n.tr("addedRules")
    itemsLabel: L10n.tr("rule")
    emptyText: L10n.tr("nullTip", [L10n.tr("rule")])
    illustration: Illustrations.Rules
    model: page.rules
    addAction: () => page.addOrUpdate(null)
    moreActions: [{
            "glyph": "bolt",
            "tooltip": L10n.tr("quickActions"),
            "onPressed": function () {
                const result = Sheets.showSheet(page, presetSheet, {});
                result.finished.connect(() => {
                    if (result.value)
                        page.rules.putAll(result.value);
                });
            }
        }]

    // Components reach the page around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: ruleForm
        RuleForm {
            targets: page.targets
        }
    }
    Component {
        id: presetSheet
        RulePresetSheet {}
    }
    row: Component {
        RuleItem {
            id: ruleRow
            required property int index
            required property var modelData
            readonly property var editor: modelData.page

            objectName: "addedRule"
            width: ListView.view ? ListView.view.width : 0
            SortableItem.index: index
            ItemPositionProvider.position: BuildContextExtension.itemPosition(index, editor.model.rows.length)
            rule: modelData.item
            selected: modelData.selected
            selecting: editor.selecting
            matchTargetAllowed: true
            knownTargets: editor.targets
            onToggled: editor.model.toggle(modelData.key)
            onEdit: rule => editor.addOrUpdate(rule)
            ListEditorLift {
                row: ruleRow
                drag: ruleRow.modelData.drag
                movable: !ruleRow.editor.searching
                endInset: ruleRow.look.invalid ? 120 : 56
            }
        }
    }
    // qmllint enable unqualified
}
