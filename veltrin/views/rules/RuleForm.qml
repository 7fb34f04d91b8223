import QtQuick
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Forms
import Veltrin.Views.Rules

// Adding or editing one rule, in a form sheet: the rule's type, content
// and target, and for the types that take them the no-resolve and
// source-IP switches. Save (or Enter in the content) closes the sheet with
// the rule, a map of its fields; with a problem the banner names it and
// the row is marked, and every edit checks again. Leaving answers nothing.
FormPage {
    id: page

    // The edited rule (a map of its fields); null: a new rule.
    property var rule: null
    property var targets: []
    property var moreTargets: []
    readonly property RuleFormPage entry: RuleFormPage {
        rule: page.rule
        targets: page.targets
        moreTargets: page.moreTargets
    }

    function submit() {
        const result = page.entry.submit();
        if (result)
            BaseNavigator.pop(page, result);
    }

    objectName: "ruleForm"
    title: page.rule ? L10n.tr("editRule") : L10n.tr("addRule")
    form: page.entry.form
    saveLabel: L10n.tr("save")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    onSaveRequested: page.submit()
    onFieldSubmitted: page.submit()
}
