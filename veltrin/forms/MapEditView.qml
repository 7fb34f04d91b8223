import QtQuick
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Sheets
import Veltrin.Scaffold
import Veltrin.Lists
import Veltrin.Forms

// A map of texts edited on a page of a nested form sheet: one row per
// entry (the key over its value), a tap edits the entry in the entry form
// (a page pushed in the sheet), Add opens it empty (one entry or a batch),
// a row's mark selects it for Delete and Select all. The edits live in the
// sheet's draft form; Save writes them and closes the sheet, Reset asks
// and goes back to the map the sheet opened with.
CommonScaffold {
    id: page

    objectName: "mapEditPage"
    required property FormModel form
    required property string fieldKey
    readonly property alias edits: edits
    // The entry the entry form edits (null: adding).
    property var editing: null
    property var pendingQuestion: null
    property var answerHandler: null

    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    actions: page.barActions(edits.selecting, edits.changed)

    // Delete and Select all while selecting; else Add, and Reset and Save
    // once the map differs from the one the sheet opened with.
    function barActions(selecting, changed) {
        if (selecting)
            return [
                { "glyph": "delete", "tooltip": L10n.tr("delete"), "onPressed": function () { page.askDelete(); } },
                { "glyph": "check", "tooltip": L10n.tr("selectAll"), "onPressed": function () { edits.toggleSelectAll(); } }
            ];
        const add = { "glyph": "add", "tooltip": L10n.tr("add"), "onPressed": function () { page.openEntry(null); } };
        if (!changed)
            return [add];
        return [add,
                { "glyph": "undo", "tooltip": L10n.tr("reset"), "onPressed": function () { page.askReset(); } },
                { "glyph": "check", "tooltip": L10n.tr("save"), "onPressed": function () { page.save(); } }];
    }

    MapEditModel {
        id: edits
        form: page.form
        fieldKey: page.fieldKey
    }
    Component {
        id: question
        MessageDialog {}
    }
    // (The page's own ids, read from its component.)
    // qmllint disable unqualified
    Component {
        id: entryForm
        MapEntryForm {
            label: page.title
            entry: page.editing
            takenKeys: edits.keys
        }
    }
    // qmllint enable unqualified

    // Writes the edited map and closes the sheet.
    function save() {
        if (!edits.save())
            return;
        const sheet = FormSheets.sheetOf(page) as NestedFormSheet;
        if (sheet)
            sheet.close(undefined);
    }
    function openEntry(entry) {
        page.editing = entry;
        const editedKey = entry === null ? "" : entry.key;
        const result = Sheets.showInSheet(page, entryForm);
        result.finished.connect(() => edits.apply(editedKey, result.value));
    }
    function ask(message, confirmText, answered) {
        const result = BaseNavigator.showFloatingDialog(page, question, {
            "message": message, "confirmText": confirmText, "destructive": true
        });
        page.pendingQuestion = result;
        page.answerHandler = () => {
            page.pendingQuestion = null;
            page.answerHandler = null;
            answered(result.value);
        };
        result.finished.connect(page.answerHandler);
    }
    function askDelete() {
        page.ask(L10n.tr("deleteMultipTip", [page.title]), L10n.tr("delete"), answer => {
            if (answer === true)
                edits.deleteSelected();
        });
    }
    function askReset() {
        page.ask(L10n.tr("resetPageChangesTip"), L10n.tr("reset"), answer => {
            if (answer === true)
                edits.reset();
        });
    }
    Component.onCompleted: {
        FormSheets.bindSave(page, () => page.save());
        // Back while selecting only clears the selection.
        page.CommonPopScope.onPop = () => {
            if (!edits.selecting)
                return true;
            edits.clearSelection();
            return false;
        };
    }
    Component.onDestruction: {
        if (page.pendingQuestion && page.answerHandler)
            page.pendingQuestion.finished.disconnect(page.answerHandler);
    }

    Item {
        id: body
        anchors.fill: parent
        implicitHeight: Math.max(280, list.contentHeight + list.topMargin + list.bottomMargin)

        NullStatusSwitcher {
            anchors.fill: parent
            isEmpty: edits.entries.length === 0
            emptyStatus: Component {
                NullStatus {
                    objectName: "noData"
                    label: L10n.tr("noData")
                    illustration: Illustrations.Data
                }
            }

            ListView {
                id: list
                objectName: "mapEntries"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                topMargin: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(list))
                bottomMargin: 20
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                model: edits.entries
                delegate: ListItem {
                    id: entryRow
                    required property int index
                    required property var modelData
                    readonly property bool selected: edits.selection.indexOf(modelData.key) >= 0 // qmllint disable unqualified

                    objectName: "mapEntry"
                    width: ListView.view ? ListView.view.width : 0
                    ItemPositionProvider.position: BuildContextExtension.itemPosition(index, edits.entries.length) // qmllint disable unqualified
                    title: modelData.key
                    subtitle: modelData.value
                    tapped: function () {
                        if (edits.selecting) // qmllint disable unqualified
                            edits.toggleSelected(entryRow.modelData.key); // qmllint disable unqualified
                        else
                            page.openEntry(entryRow.modelData); // qmllint disable unqualified
                    }
                    leftPadding: 56
                    // The row's check box.
                    CommonCheckBox {
                        objectName: "entryMark"
                        x: 4
                        anchors.verticalCenter: parent.verticalCenter
                        name: entryRow.modelData.key
                        value: entryRow.selected
                        changed: function () {
                            edits.toggleSelected(entryRow.modelData.key); // qmllint disable unqualified
                        }
                    }
                }
            }
        }
    }
}
