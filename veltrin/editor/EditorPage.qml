import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Bind
import Veltrin.Scaffold
import Quillet.CodeArea
import Veltrin.Editor

// The page on which one text document is read or edited: the title field,
// search, save and the overflow menu (undo, redo, size, word wrap) above
// the editor. The document comes from `filePath` (a missing file reads as
// `ifMissing`) or `initialText`, or from C++ through `model.open`. `save`
// and `pop` are the callbacks (title, content) → nothing, a flag, a promise
// or a route result; without `save` the page is read-only unless
// `readOnly` says otherwise. Leaving a dirty page asks `pop` through the
// page's pop scope. The page never writes anything itself.
FocusScope {
    id: page

    property string title
    property string filePath
    property string ifMissing
    property var initialText: undefined
    property bool titleEditable: false
    property string language: "yaml"
    property string schema: "config"
    property var save: null
    property var pop: null
    property var readOnly: undefined
    // The application's editor settings, and what the menu asks to write.
    property string fontSizeName: "standard"
    property bool lineWrap: false
    signal fontSizeChosen(string name)
    signal lineWrapChosen(bool wrap)
    // Opening failed (the page has shown the "Tip" alert and closes when
    // it was the newest request).
    signal openFailed(string message)
    // A copy or cut could not reach the clipboard (the page has shown the
    // error message).
    signal clipboardWriteFailed

    readonly property EditorState model: editorState
    readonly property bool fixedReadOnly: readOnly === undefined ? typeof save !== "function" : !!readOnly

    focus: true
    EditorScope.state: editorState
    Accessible.role: Accessible.Pane
    Accessible.name: titleField.text.length > 0 ? titleField.text : L10n.tr("unnamed")
    Accessible.ignored: !visible


    EditorState {
        id: editorState
        title: page.title
        currentTitle: titleField.text
        language: page.language
        schema: page.schema
        saveHandler: page.save
        popHandler: page.pop
        routeSettled: page.routeSettledNow
        fontSize: editorState.fontSizeFor(page.fontSizeName)
        lineWrap: page.lineWrap
        dark: Theme.dark
        textColor: Theme.onSurface
        subduedColor: Theme.onSurfaceVariant
        surface: Theme.surface
        primary: Theme.primary
        topPadding: editorState.findActive ? 8 : 0
        field: editor.field
        onClipboardWriteFailed: page.clipboardWriteFailed()
        onOpenFailed: (message, newest) => {
            page.openFailed(message);
            if (!newest)
                return;
            const route = page.RouteScope.route;
            const navigator = BaseNavigator.of(page);
            if (route && navigator)
                navigator.removeRoute(route);
        }
    }

    // The document goes on screen once the page's entry transition is over.
    readonly property var route: RouteScope.route
    // The page frame's back button: on a page with a route to go back to.
    readonly property var pageNavigator: route ? BaseNavigator.of(page) : null
    readonly property bool canGoBack: pageNavigator !== null && pageNavigator.depth > 1
    readonly property bool routeSettledNow: !route || !route.animation || route.animation.status
                                            === RouteAnimation.Completed || route.animation.value >= 1

    Component.onCompleted: {
        // Back navigation asks the state: leave, stay, or wait for the leave
        // callback's answer.
        page.CommonPopScope.onPop = () => editorState.requestPop();
        editorState.readOnly = page.fixedReadOnly;
        if (page.filePath.length > 0)
            editorState.openFile(page.filePath, page.ifMissing);
        else if (page.initialText !== undefined)
            editorState.openText(page.initialText);
    }
    onInitialTextChanged: {
        if (page.filePath.length === 0 && page.initialText !== undefined)
            editorState.openText(page.initialText);
    }

    // Saving closes what stands above the page first (a menu, the context
    // menu), then asks the state.
    function savePage() {
        const route = page.RouteScope.route;
        const navigator = BaseNavigator.of(page);
        while (route && navigator && !route.current && navigator.pop()) {}
        editorState.save();
    }

    Keys.onPressed: event => {
        if (!(event.modifiers & Qt.ControlModifier) || (event.modifiers & (Qt.AltModifier | Qt.MetaModifier)))
            return;
        if (event.key === Qt.Key_S && !(event.modifiers & Qt.ShiftModifier)) {
            if (!event.isAutoRepeat)
                page.savePage();
            event.accepted = true;
        } else if (event.key === Qt.Key_F && !(event.modifiers & Qt.ShiftModifier)) {
            editorState.search(false);
            event.accepted = true;
        } else if (event.key === Qt.Key_H && !(event.modifiers & Qt.ShiftModifier)) {
            editorState.search(true);
            event.accepted = true;
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    // The app bar.
    Item {
        id: bar
        width: page.width
        height: 56

        TonalButtonGroup {
            id: back
            visible: page.canGoBack
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            extent: 44
            TonalIconButton {
                objectName: "backButton"
                extent: 44
                iconSize: 24
                glyph: BarGlyphs.back
                name: UiLocalizations.back
                // Back through the pop scope: a dirty page asks first.
                activated: () => {
                    if (page.pageNavigator)
                        page.pageNavigator.maybePop();
                }
            }
        }

        TextInput {
            id: titleField
            objectName: "titleField"
            x: back.visible ? back.x + 44 + 12 : 16
            anchors.verticalCenter: parent.verticalCenter
            width: actions.x - x - 8
            text: page.title
            maximumLength: 64
            clip: true
            enabled: page.titleEditable && !editorState.busy
            readOnly: !enabled
            color: Theme.onSurface
            selectByMouse: true
            AppText.style: AppText.PageTitle
            Accessible.role: Accessible.EditableText
            Accessible.name: L10n.tr("unnamed")
            Accessible.ignored: !visible
            Text {
                anchors.fill: parent
                visible: titleField.text.length === 0
                text: L10n.tr("unnamed")
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                AppText.style: AppText.PageTitle
            }
        }

        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            TonalIconButton {
                objectName: "searchButton"
                glyph: "search"
                name: L10n.tr("search")
                activated: editorState.hasDocument ? () => editorState.search(false) : null
            }
            TonalIconButton {
                objectName: "saveButton"
                visible: editorState.hasSave
                glyph: "check"
                name: L10n.tr("save")
                activated: editorState.dirty && !editorState.busy ? () => page.savePage() : null
            }
            // The overflow menu opens from its button: a press opens it and
            // slides on into it, a release on a row picks.
            CommonPopupBox {
                id: overflow
                objectName: "menuBox"
                popup: overflowMenu
                TonalIconButton {
                    objectName: "menuButton"
                    glyph: "more"
                    name: L10n.tr("more")
                    activated: () => overflow.open()
                }
            }
        }
    }

    // The body: the editor, or the unavailable view; the loading overlay
    // above it; all pointer input swallowed while busy.
    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Column {
            anchors.centerIn: parent
            visible: editorState.error.length > 0
            spacing: 8
            GlyphIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: "warning"
                size: 48
                color: Theme.onSurfaceVariant
            }
            Text {
                objectName: "unavailableLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.tr("editorUnavailable")
                textFormat: Text.PlainText
                color: Theme.onSurface
                AppText.style: AppText.Headline
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: editorState.error
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                AppText.style: AppText.Footnote
            }
        }

        Quillet {
            id: editor
            objectName: "editor"
            anchors.fill: parent
            visible: editorState.hasDocument
            focus: true
            accessibleName: titleField.text
            findActive: editorState.findActive
            findPanel: Component {
                FindPanel {}
            }
            suggestionPopup: Component {
                EditorSuggestions {}
            }
            // The scrollbar with the line pill ("12 / 340") while dragged
            // (the 6.4 linter does not follow ids into a component).
            scrollbarSlot: Component {
                FloatingScrollbar {
                    objectName: "editorScrollbar"
                    target: editor.scrollbarTarget // qmllint disable unqualified
                    thumbAlwaysVisible: true
                    hint: function (progress) {
                        return editor.scrollbarHint; // qmllint disable unqualified
                    }
                }
            }
            onContextMenuRequested: (globalPosition, hasSelection, selectionRect, isAllSelected, readOnly) => {
                const local = page.mapFromGlobal(globalPosition.x, globalPosition.y);
                contextMenu.open(page.mapToItem(null, local.x, local.y), hasSelection, isAllSelected);
            }
        }

        Rectangle {
            anchors.fill: parent
            visible: editorState.loading
            color: Theme.surface
            LoadingRing {
                anchors.centerIn: parent
                width: 48
                height: 48
            }
        }

        MouseArea {
            anchors.fill: parent
            enabled: editorState.busy
            visible: enabled
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }
    }

    // The overflow menu's entries: undo and redo while there is something
    // to undo or redo and the page is not busy, the three sizes (the
    // current one checked) and word wrap (checked while on).
    readonly property var overflowItems: {
        const idle = !editorState.busy;
        const size = (name, label) => ({
                                  "label": label,
                                  "checked": page.fontSizeName === name,
                                  "action": () => page.fontSizeChosen(name)
                              });
        return [{
                "label": L10n.tr("undo"),
                "glyph": "undo",
                "action": editorState.canUndo && idle ? () => editorState.undo() : null
            }, {
                "label": L10n.tr("redo"),
                "glyph": "redo",
                "action": editorState.canRedo && idle ? () => editorState.redo() : null
            }, {
                "label": L10n.tr("size"),
                "children": [size("standard", L10n.tr("standard")), size("large", L10n.tr("large")),
                             size("extraLarge", L10n.tr("extraLarge"))]
            }, {
                "label": L10n.tr("lineWrap"),
                "checked": page.lineWrap,
                "action": () => page.lineWrapChosen(!page.lineWrap)
            }];
    }
    // The menus read the page (a component of this file sees its ids; the
    // 6.4 linter does not know that).
    Component {
        id: overflowMenu
        CommonPopupMenu {
            objectName: "overflowMenu"
            items: page.overflowItems // qmllint disable unqualified
        }
    }

    // The editor's context menu, a popup menu below the pointer that lets
    // presses outside through: cut and paste only when editable, copy and
    // cut only with a selection, select all unless all is selected. It
    // closes once the selection, the text or the composition changes, or
    // the field loses the focus it had.
    QtObject {
        id: contextMenu
        property var items: []
        property var route: null
        property bool hadFocus: false
        property string mark
        readonly property CodeField field: editor.field

        function open(scenePosition, hasSelection, allSelected) {
            close();
            const editable = editorState.editable;
            const cut = {
                "label": L10n.tr("cut"),
                "action": () => contextMenu.field.cut()
            };
            const copy = {
                "label": L10n.tr("copy"),
                "action": () => contextMenu.field.copy()
            };
            const paste = {
                "label": L10n.tr("paste"),
                "action": () => contextMenu.field.paste()
            };
            const selectAll = {
                "label": L10n.tr("selectAll"),
                "action": () => contextMenu.field.selectAll()
            };
            const list = [...(hasSelection && editable ? [cut] : []), ...(hasSelection ? [copy] : []),
                          ...(editable ? [paste] : []), ...(allSelected ? [] : [selectAll])];
            if (list.length === 0)
                return;
            items = list;
            const opened = Popups.open(page, contextMenuBody, {}, Qt.rect(scenePosition.x, scenePosition.y, 0, 0), {
                                           "placement": PopupPlacement.BelowPoint,
                                           "modal": false
                                       });
            if (!opened)
                return;
            route = opened;
            hadFocus = !!field && field.activeFocus;
            mark = JSON.stringify(editorState.editMark());
            opened.disposed.connect(contextMenu.forget);
        }
        function forget() {
            route = null;
        }
        function closeOnceOutdated() {
            if (route && JSON.stringify(editorState.editMark()) !== mark)
                close();
        }
        // Pops the menu while it is still the navigator's current route.
        function close() {
            const opened = route;
            if (!opened)
                return;
            route = null;
            opened.disposed.disconnect(contextMenu.forget);
            if (opened.current)
                opened.dismiss();
        }
    }
    Component {
        id: contextMenuBody
        CommonPopupMenu {
            objectName: "contextMenu"
            items: contextMenu.items // qmllint disable unqualified
        }
    }
    Connections {
        target: contextMenu.field
        enabled: contextMenu.route !== null
        // Every change of the controller (text, selection, composition).
        function onSelectionChanged() {
            contextMenu.closeOnceOutdated();
        }
        function onActiveFocusChanged() {
            if (contextMenu.hadFocus && contextMenu.field && !contextMenu.field.activeFocus)
                contextMenu.close();
        }
    }
}
