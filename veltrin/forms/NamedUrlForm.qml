import QtQuick
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Forms

// A resource at a URL in a form sheet: a name (optional) and the URL; Enter
// in the name moves to the URL, Enter there or Submit closes the sheet with
// the named URLs ({label, url}, both trimmed). With batch allowed the bar's mode button turns the rows
// into one box of URLs, one per line, those already present skipped and
// counted. Problems show in the banner after a
// submit (the batch box's issues as they are typed); leaving answers
// nothing.
FormPage {
    id: page

    property string label
    property string url
    property bool batchAllowed: false
    property var existing: []
    // The rule providers' check: only http and https URLs.
    property bool remoteOnly: false
    // Names already taken (refused as the name).
    property var reservedLabels: []
    property string formTitle
    readonly property NamedUrlFormPage entry: NamedUrlFormPage {
        initialLabel: page.label
        initialUrl: page.url
        batchAllowed: page.batchAllowed
        existing: page.existing
        remoteOnly: page.remoteOnly
        reservedLabels: page.reservedLabels
    }

    function submit() {
        const result = page.entry.submit();
        if (result)
            BaseNavigator.pop(page, result);
    }

    objectName: "namedUrlForm"
    title: page.entry.batch ? L10n.tr("batchImport") : page.formTitle
    form: page.entry.form
    saveLabel: L10n.tr("submit")
    errorText: page.entry.error
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    actions: page.batchAllowed ? [{
            "glyph": "list",
            "tooltip": page.entry.batch ? L10n.tr("singleImport") : L10n.tr("batchImport"),
            "onPressed": function () {
                page.entry.toggleBatch();
            }
        }] : []

    onSaveRequested: page.submit()
    onFieldSubmitted: key => {
        if (key === "url")
            page.submit();
        else
            page.list.focusField("url");
    }

    // qmllint disable unqualified
    list.header: Loader {
        width: page.list.width
        active: page.entry.batch
        sourceComponent: BatchSection {
            width: page.list.width
            hint: L10n.tr("batchUrlInputTip")
            parsed: page.entry.parsed
            toAdd: page.entry.toAdd
            skipped: page.entry.skipped
            initialText: page.entry.batchText
            onTextEdited: text => page.entry.batchText = text
        }
    }
    // qmllint enable unqualified
}
