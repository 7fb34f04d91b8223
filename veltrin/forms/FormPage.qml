import QtQuick
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Scaffold
import Veltrin.Forms

// A form as a page: the page frame titled `title` with a check-mark
// confirmation (its tooltip the save label; while the form is busy it
// shows progress and does nothing), and the form's rows in one list under
// the error banner. In a form sheet the confirmation is the sheet's.
CommonScaffold {
    id: page

    required property FormModel form
    property string saveLabel: L10n.tr("save")
    // What the error banner says: the form's first problem, unless the
    // page keeps its own.
    property string errorText: form.error
    readonly property alias list: list

    // The save was asked for (the confirmation, or a field's submit).
    signal saveRequested
    // A row that opens something.
    signal requested(string key, int rowKind)
    // A text typed in place was submitted (Enter): its field key.
    signal fieldSubmitted(string key)

    confirmation: ({
            "glyph": "check",
            "tooltip": page.saveLabel,
            "isLoading": page.form.busy,
            "onPressed": function () {
                if (!page.form.busy)
                    page.saveRequested();
            }
        })

    // Above the rows, under the bar: it grows in and out there, so the
    // rows move down and up with it.
    ErrorBanner {
        id: banner
        objectName: "formBanner"
        x: 16
        y: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(banner))
        width: parent.width - 32
        text: page.errorText
    }

    FormList {
        id: list
        objectName: "formList"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: banner.y + banner.height
        form: page.form
        bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(list)) + 20
        onRequested: (key, rowKind) => page.requested(key, rowKind)
        onSubmitted: key => page.fieldSubmitted(key)
    }
}
