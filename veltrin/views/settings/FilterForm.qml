import QtQuick
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Forms
import Veltrin.Views.Settings

// Adding or editing one proxy-name filter, in a form sheet: its label and
// its pattern. Save (or Enter in the pattern) asks the core about the
// pattern first (the save shows progress meanwhile); the core's complaint
// stays under the pattern and the form stays open. It closes with the
// filter ({label, regex}); leaving answers nothing.
FormPage {
    id: page

    // The edited filter ({label, regex}); null: a new one.
    property var filter: null
    property var taken: []
    readonly property FilterFormPage entry: FilterFormPage {
        filter: page.filter
        taken: page.taken
        onAccepted: value => BaseNavigator.pop(page, value)
    }

    objectName: "filterForm"
    title: page.filter ? L10n.tr("edit") : L10n.tr("add")
    form: page.entry.form
    saveLabel: L10n.tr("save")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    onSaveRequested: page.entry.submit()
    onFieldSubmitted: key => {
        if (key === "label")
            page.list.focusField("regex");
        else
            page.entry.submit();
    }
}
