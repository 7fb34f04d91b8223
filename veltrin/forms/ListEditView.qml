import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Lists
import Veltrin.Forms

// A page that edits a list of texts and keeps every change until Save:
// add (one or many), edit in place, reorder (a long press anywhere on a
// row lifts it and the pointer drags it; Ctrl+Up and Ctrl+Down on a
// focused row), select and delete, reset. It pops with the list on Save, or with
// nothing; leaving with changes asks whether to save, and going back while
// selecting only clears the selection.
Item {
    id: page
    objectName: "listEditPage"

    property string title
    // (No default expression: one would be evaluated after the values the
    // navigator gives the page and replace them.)
    property var values
    property int maxLength: 1024
    property int validator: Validators.None
    property var route: null
    readonly property alias model: edits
    // Pending questions, for tests and the frame: the dialog results.
    property var pendingQuestion: null

    ListEditModel {
        id: edits
        values: page.values === undefined || page.values === null ? [] : page.values
        validator: page.validator
    }

    function ask(message, confirmText, destructive, answered) {
        const result = BaseNavigator.showFloatingDialog(page, questionDialog,
                                                        { message: message, confirmText: confirmText, destructive: destructive });
        page.whenAnswered(result, answered);
    }
    // The answer reaches the page only while it stands: a page taken off
    // under its open dialog drops the connection with itself.
    property var answerHandler: null
    function whenAnswered(result, handler) {
        page.pendingQuestion = result;
        page.answerHandler = () => {
            page.pendingQuestion = null;
            page.answerHandler = null;
            handler(result.value);
        };
        result.finished.connect(page.answerHandler);
    }
    Component.onDestruction: {
        if (page.pendingQuestion && page.answerHandler)
            page.pendingQuestion.finished.disconnect(page.answerHandler);
    }
    function openEntry(current) {
        const result = BaseNavigator.showFloatingDialog(page, entryDialog,
                                                        { existing: edits.entries, current: current,
                                                          maxLength: page.maxLength, label: page.title,
                                                          validator: page.validator });
        page.whenAnswered(result, value => {
            if (current === null)
                edits.add(value);
            else
                edits.edit(current, value);
        });
    }
    function handleAdd() { openEntry(null); }
    function handleEdit(entry) { openEntry(entry); }
    function handleSave() { BaseNavigator.pop(page, edits.entries); }
    function handleReset() {
        ask(L10n.tr("resetPageChangesTip"), L10n.tr("reset"), true, answer => {
            if (answer === true)
                edits.reset();
        });
    }
    function handleDelete() {
        ask(L10n.tr("deleteMultipTip", [page.title]), L10n.tr("delete"), true, answer => {
            if (answer === true)
                edits.deleteSelected();
        });
    }
    function handleBack() {
        switch (edits.back()) {
        case ListEditModel.ClearSelection:
            edits.clearSelection();
            return false;
        case ListEditModel.AskToSave:
            page.ask(L10n.tr("saveChanges"), L10n.tr("confirm"), false, answer => {
                if (answer === true)
                    page.handleSave();
                else if (answer === false)
                    BaseNavigator.pop(page, null);
            });
            return false;
        default:
            return true;
        }
    }

    // (Set here: a handler-like name in a binding reads to qmllint as a
    // signal handler.)
    Component.onCompleted: page.CommonPopScope.onPop = () => page.handleBack()

    Component {
        id: questionDialog
        MessageDialog {}
    }
    Component {
        id: entryDialog
        EntryDialog {}
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.page
    }

    Item {
        id: bar
        width: parent.width
        height: 56
        Text {
            objectName: "pageTitle"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - buttons.width - 40
            text: page.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onSurface
            AppText.style: AppText.Headline
            AppText.emphasized: true
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            TonalIconButton {
                objectName: "deleteButton"
                visible: edits.selecting
                glyph: "delete"
                name: L10n.tr("delete")
                activated: function() { page.handleDelete(); }
            }
            TonalIconButton {
                objectName: "selectAllButton"
                visible: edits.selecting
                glyph: "check"
                name: L10n.tr("selectAll")
                activated: function() { edits.toggleSelectAll(); }
            }
            TonalIconButton {
                objectName: "resetButton"
                visible: !edits.selecting && edits.changed
                glyph: "undo"
                name: L10n.tr("reset")
                activated: function() { page.handleReset(); }
            }
            TonalIconButton {
                objectName: "addButton"
                visible: !edits.selecting
                glyph: "add"
                name: L10n.tr("add")
                activated: function() { page.handleAdd(); }
            }
            TonalIconButton {
                objectName: "saveButton"
                visible: !edits.selecting && edits.changed
                glyph: "check"
                name: L10n.tr("save")
                activated: function() { page.handleSave(); }
            }
        }
    }

    NullStatusSwitcher {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        isEmpty: edits.entries.length === 0
        emptyStatus: Component {
            NullStatus {
                objectName: "noData"
                label: L10n.tr("noData")
                illustration: Illustrations.Data
            }
        }

        ReorderableList {
            id: list
            objectName: "entries"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            bottomMargin: 16
            clip: true
            // One model move per drop or keyboard move.
            moved: function(from, to) { edits.reorder(from, to); }
            // Each row carries the page's state (a delegate reaches nothing
            // outside its model data under qmllint in Qt 6.4).
            model: Array.from(edits.entries, entry => ({ entry: entry, edits: edits, page: page, drag: list.drag }))
            delegate: ListItem {
                id: entryRow
                required property int index
                required property var modelData
                readonly property var edits: modelData.edits
                readonly property ReorderDrag reorder: modelData.drag
                readonly property string entry: modelData.entry
                readonly property bool selected: edits.selection.indexOf(entry) >= 0

                objectName: "entry" + index
                width: ListView.view ? ListView.view.width : 0
                SortableItem.index: index
                ItemPositionProvider.position: BuildContextExtension.itemPosition(index, edits.entries.length)
                title: entry
                subtitle: edits.messages[index] || ""
                subtitleColor: Theme.error
                tapped: function() {
                    if (entryRow.edits.selecting)
                        entryRow.edits.toggleSelected(entryRow.entry);
                    else
                        entryRow.modelData.page.handleEdit(entryRow.entry);
                }
                pressed: dragArea.pressed && !dragArea.dragging
                // The row's press: a tap runs the row; a long press lifts it
                // and the pointer then drags it until released.
                MouseArea {
                    id: dragArea
                    objectName: "dragArea"
                    anchors.fill: parent
                    preventStealing: dragging
                    property bool dragging: false
                    onClicked: entryRow.activate()
                    onPressAndHold: mouse => {
                        entryRow.reorder.begin(entryRow.index, entryRow, mapToItem(null, mouse.x, mouse.y));
                        dragging = entryRow.reorder.active;
                    }
                    onPositionChanged: mouse => {
                        if (dragging)
                            entryRow.reorder.update(mapToItem(null, mouse.x, mouse.y));
                    }
                    onReleased: {
                        if (dragging)
                            entryRow.reorder.finish();
                        dragging = false;
                    }
                    onCanceled: {
                        if (dragging)
                            entryRow.reorder.cancel();
                        dragging = false;
                    }
                }
                leftPadding: 56
                // The row's selection mark: a tap on it selects the row.
                Item {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    SelectionBadge {
                        anchors.fill: parent
                        glyph: "check"
                        tonal: !entryRow.selected
                        name: entryRow.entry
                    }
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -8
                        onClicked: entryRow.edits.toggleSelected(entryRow.entry)
                    }
                }
                Keys.onPressed: event => {
                    if (!(event.modifiers & Qt.ControlModifier))
                        return;
                    if (event.key === Qt.Key_Up || event.key === Qt.Key_Down)
                        event.accepted = entryRow.reorder.requestMove(index, index + (event.key === Qt.Key_Up ? -1 : 1));
                }
            }
        }
    }
}
