import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Navigation
import Veltrin.Entries
import Veltrin.Forms

// A page that edits a list of texts and keeps every change until Save:
// add (one or many), edit in place, reorder (Ctrl+Up and Ctrl+Down on a
// row), select and delete, reset. It pops with the list on Save, or with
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
    readonly property alias model: model
    // Pending questions, for tests and the frame: the dialog results.
    property var pendingQuestion: null

    ListEditModel {
        id: model
        values: page.values === undefined || page.values === null ? [] : page.values
        validator: page.validator
    }

    function ask(message, confirmText, destructive, answered) {
        const result = BaseNavigator.showFloatingDialog(page, questionDialog,
                                                        { message: message, confirmText: confirmText, destructive: destructive });
        page.pendingQuestion = result;
        result.finished.connect(() => {
            page.pendingQuestion = null;
            answered(result.value);
        });
    }
    function openEntry(current) {
        const result = BaseNavigator.showFloatingDialog(page, entryDialog,
                                                        { existing: model.entries, current: current,
                                                          maxLength: page.maxLength, label: page.title,
                                                          validator: page.validator });
        page.pendingQuestion = result;
        result.finished.connect(() => {
            page.pendingQuestion = null;
            if (current === null)
                model.add(result.value);
            else
                model.edit(current, result.value);
        });
    }
    function handleAdd() { openEntry(null); }
    function handleEdit(entry) { openEntry(entry); }
    function handleSave() { BaseNavigator.pop(page, model.entries); }
    function handleReset() {
        ask(L10n.tr("resetPageChangesTip"), L10n.tr("reset"), true, answer => {
            if (answer === true)
                model.reset();
        });
    }
    function handleDelete() {
        ask(L10n.tr("deleteMultipTip", [page.title]), L10n.tr("delete"), true, answer => {
            if (answer === true)
                model.deleteSelected();
        });
    }
    function handleBack() {
        switch (model.back()) {
        case ListEditModel.ClearSelection:
            model.clearSelection();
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

    CommonPopScope.onPop: function() { return page.handleBack(); }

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
                visible: model.selecting
                glyph: "delete"
                name: L10n.tr("delete")
                activated: function() { page.handleDelete(); }
            }
            TonalIconButton {
                objectName: "selectAllButton"
                visible: model.selecting
                glyph: "check"
                name: L10n.tr("selectAll")
                activated: function() { model.toggleSelectAll(); }
            }
            TonalIconButton {
                objectName: "resetButton"
                visible: !model.selecting && model.changed
                glyph: "undo"
                name: L10n.tr("reset")
                activated: function() { page.handleReset(); }
            }
            TonalIconButton {
                objectName: "addButton"
                visible: !model.selecting
                glyph: "add"
                name: L10n.tr("add")
                activated: function() { page.handleAdd(); }
            }
            TonalIconButton {
                objectName: "saveButton"
                visible: !model.selecting && model.changed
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
        isEmpty: model.entries.length === 0
        emptyStatus: Component {
            NullStatus {
                objectName: "noData"
                label: L10n.tr("noData")
                illustration: Illustrations.Data
            }
        }

        ListView {
            id: list
            objectName: "entries"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            bottomMargin: 16
            clip: true
            model: model.entries
            delegate: ListItem {
                id: entryRow
                required property int index
                required property string modelData
                readonly property bool selected: model.selection.indexOf(modelData) >= 0

                objectName: "entry" + index
                width: ListView.view ? ListView.view.width : 0
                ItemPositionProvider.position: BuildContextExtension.itemPosition(index, model.entries.length)
                title: modelData
                subtitle: model.messages[index] || ""
                subtitleColor: Theme.error
                tapped: function() {
                    if (model.selecting)
                        model.toggleSelected(entryRow.modelData);
                    else
                        page.handleEdit(entryRow.modelData);
                }
                leading: Component {
                    Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        SelectionBadge {
                            anchors.fill: parent
                            glyph: "check"
                            tonal: !entryRow.selected
                            name: entryRow.modelData
                        }
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -8
                            onClicked: model.toggleSelected(entryRow.modelData)
                        }
                    }
                }
                Keys.onPressed: event => {
                    if (!(event.modifiers & Qt.ControlModifier))
                        return;
                    if (event.key === Qt.Key_Up && index > 0) {
                        model.reorder(index, index - 1);
                        event.accepted = true;
                    } else if (event.key === Qt.Key_Down && index < model.entries.length - 1) {
                        model.reorder(index, index + 1);
                        event.accepted = true;
                    }
                }
            }
        }
    }
}
