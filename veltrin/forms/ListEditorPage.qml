import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Scaffold
import Veltrin.Lists
import Veltrin.Forms

// A page over a stored list the page does not own (its model derives from
// ListEditorModel and writes through its own list): the bar's search, the
// add button and the owner's further actions; while rows are selected,
// Delete (asked first, for the visible selected rows) and Select all
// (the visible rows, or none when they are all selected), and back clears
// the selection instead of leaving. Rows are the owner's delegate; each
// gets in `modelData` { key, item, selected, page, drag } and lifts by a
// long press (ListEditorLift) while no search is active.
CommonScaffold {
    id: page

    // A ListEditorModel (typed loosely: screens' models derive from it in
    // other modules).
    property var model: null
    property string emptyText
    property int illustration: Illustrations.Data
    property Component row: null
    // What the add button runs; further bar actions while nothing is
    // selected (records as the scaffold's actions).
    property var addAction: null
    property var moreActions: []
    // The noun of the delete question.
    property string itemsLabel: title
    property var pendingQuestion: null
    property var answerHandler: null

    readonly property bool selecting: model !== null && model.selecting
    readonly property bool searching: model !== null && model.searching

    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    searchHandler: function (text) {
        page.model.search(text);
    }
    actions: page.barActions(page.selecting, page.moreActions)

    function barActions(selecting, more) {
        if (selecting)
            return [
                { "glyph": "delete", "tooltip": L10n.tr("delete"), "onPressed": function () { page.handleDelete(); } },
                { "glyph": "check", "tooltip": L10n.tr("selectAll"), "onPressed": function () { page.model.selectAll(); } }
            ];
        const shown = [{ "glyph": "add", "tooltip": L10n.tr("add"), "onPressed": function () { page.addAction(); } }];
        for (let i = 0; i < more.length; ++i)
            shown.push(more[i]);
        return shown;
    }

    function handleDelete() {
        const result = BaseNavigator.showFloatingDialog(page, questionDialog, {
            "message": L10n.tr("deleteMultipTip", [page.itemsLabel]), "confirmText": L10n.tr("delete"), "destructive": true
        });
        page.pendingQuestion = result;
        page.answerHandler = () => {
            page.pendingQuestion = null;
            page.answerHandler = null;
            if (result.value === true)
                page.model.deleteSelected();
        };
        result.finished.connect(page.answerHandler);
    }
    // An answer that comes after the page went deletes nothing.
    Component.onDestruction: {
        if (page.pendingQuestion && page.answerHandler)
            page.pendingQuestion.finished.disconnect(page.answerHandler);
    }
    // (Set here: a handler-like name in a binding reads to qmllint as a
    // signal handler.)
    Component.onCompleted: page.CommonPopScope.onPop = () => page.model === null || page.model.back()

    Component {
        id: questionDialog
        MessageDialog {}
    }

    NullStatusSwitcher {
        anchors.fill: parent
        // Blank until the list has had a value.
        loading: page.model === null || !page.model.loaded
        isEmpty: page.model !== null && page.model.rows.length === 0
        isSearching: page.searching
        emptyStatus: Component {
            NullStatus {
                objectName: "listEditorEmpty"
                label: page.emptyText // qmllint disable unqualified
                illustration: page.illustration // qmllint disable unqualified
            }
        }

        ReorderableList {
            id: list
            objectName: "listEditorRows"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            topMargin: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(list))
            bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(list)) + 20
            clip: true
            moved: function (from, to) {
                page.model.move(from, to);
            }
            model: page.model === null ? [] : Array.from(page.model.rows, row => ({
                        "key": row.key, "item": row.item, "selected": row.selected, "page": page, "drag": list.drag
                    }))
            delegate: page.row
        }
    }
}
