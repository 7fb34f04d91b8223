import QtQuick
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Sheets
import Veltrin.Forms

// A sheet of pages around one edited value: `page` first, more pushed with
// `Sheets.showInSheet` (pickers, sub-editors), all editing the draft `form`
// (the sheet's own state, its origin read when the sheet opened). Leaving
// goes through the guard (nested_sheet.h): back from the root page or a
// dismissal with a change asks "Save the changes?" ("Confirm" runs the save
// a page bound with `FormSheets.bindSave`, "Cancel" closes and drops the
// draft, no answer keeps the sheet); a dismissal from a pushed page with
// no change asks whether to leave; back on a pushed page only closes it.
NestedPagedSheet {
    id: sheet

    objectName: "nestedFormSheet"
    // What `FormSheets.bindSave` looks for.
    readonly property bool nestedFormSheet: true
    required property FormModel form
    // The bound save (a function); none until a page binds one.
    property var save: null
    readonly property bool changed: sheet.form !== null && sheet.form.changed
    readonly property alias guard: guard
    // The question being asked (tests and the frame read it).
    property var pendingQuestion: null
    property var answerHandler: null

    ownsPop: true
    ownsDismiss: true
    onPopWithoutPages: sheet.leave(false)
    onDismissRequested: hasPushedPages => sheet.leave(hasPushedPages)

    NestedSheetGuard {
        id: guard
    }
    // The pages' close button leaves through the guard (as a dismissal of
    // the whole sheet) and their back button pops a pushed page first.
    Timer {
        interval: 0
        running: true
        onTriggered: sheet.SheetProvider.copyWith(() => sheet.leave(sheet.hasPushedPages), () => sheet.handlePop())
    }
    Component {
        id: question
        MessageDialog {}
    }

    function ask(message, answered) {
        const result = BaseNavigator.showFloatingDialog(sheet, question, { "message": message });
        sheet.pendingQuestion = result;
        sheet.answerHandler = () => {
            sheet.pendingQuestion = null;
            sheet.answerHandler = null;
            answered(result.value);
        };
        result.finished.connect(sheet.answerHandler);
    }
    Component.onDestruction: {
        if (sheet.pendingQuestion && sheet.answerHandler)
            sheet.pendingQuestion.finished.disconnect(sheet.answerHandler);
    }

    // A request to leave; `fromSubPage` while a pushed page shows.
    function leave(fromSubPage) {
        switch (guard.begin(fromSubPage, sheet.changed)) {
        case NestedSheetGuard.Ignore:
            return;
        case NestedSheetGuard.AskLeave:
            sheet.ask(L10n.tr("confirmExitWindow"), answer => {
                if (answer === true)
                    sheet.exit();
                else
                    guard.finish();
            });
            return;
        default:
            sheet.exit();
        }
    }
    function exit() {
        if (guard.exitStep(sheet.changed) === NestedSheetGuard.Close) {
            guard.finish();
            sheet.close();
            return;
        }
        sheet.ask(L10n.tr("saveChanges"), answer => {
            guard.finish();
            if (answer === true) {
                // The save decides whether the sheet closes.
                if (typeof sheet.save === "function")
                    sheet.save();
            } else if (answer === false) {
                sheet.form.discard();
                sheet.close();
            }
        });
    }
}
