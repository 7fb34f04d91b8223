import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Bind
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
    // Opening failed: the text to show (a "Tip" alert is the screen's).
    signal openFailed(string message)
    // A copy or cut could not reach the clipboard (the message is the
    // screen's: "clipboardWriteFailed").
    signal clipboardWriteFailed

    readonly property EditorState model: editorState
    readonly property bool fixedReadOnly: readOnly === undefined ? typeof save !== "function" : !!readOnly

    focus: true
    EditorScope.state: editorState
    Accessible.role: Accessible.Pane
    Accessible.name: titleField.text.length > 0 ? titleField.text : L10n.tr("unnamed")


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
        menu.visible = false;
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

        TextInput {
            id: titleField
            objectName: "titleField"
            x: 16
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
            TonalIconButton {
                objectName: "menuButton"
                glyph: "more"
                name: L10n.tr("more")
                activated: () => menu.visible = !menu.visible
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
            onContextMenuRequested: (globalPosition, hasSelection, selectionRect, isAllSelected, readOnly) => {
                contextMenu.open(page.mapFromGlobal(globalPosition.x, globalPosition.y), hasSelection,
                                 isAllSelected);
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

    // The overflow menu (a plain panel until the popup menu route is used
    // here).
    MouseArea {
        anchors.fill: parent
        visible: menu.visible
        onClicked: menu.visible = false
    }
    SuperellipseShape {
        id: menu
        objectName: "menu"
        visible: false
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: bar.height
        width: 220
        height: menuColumn.implicitHeight + 12
        radius: 16
        color: Theme.surfaceColor(SurfaceScope.Card, true)
        borderColor: Theme.outlineVariant
        borderWidth: 1

        Column {
            id: menuColumn
            x: 6
            y: 6
            width: parent.width - 12
            EditorMenuRow {
                objectName: "menuUndo"
                label: L10n.tr("undo")
                enabled: editorState.canUndo && !editorState.busy
                onChosen: editorState.undo()
            }
            EditorMenuRow {
                objectName: "menuRedo"
                label: L10n.tr("redo")
                enabled: editorState.canRedo && !editorState.busy
                onChosen: editorState.redo()
            }
            Text {
                leftPadding: 12
                topPadding: 6
                text: L10n.tr("size")
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                AppText.style: AppText.Footnote
            }
            EditorMenuRow {
                label: L10n.tr("standard")
                checked: page.fontSizeName === "standard"
                onChosen: page.fontSizeChosen("standard")
            }
            EditorMenuRow {
                label: L10n.tr("large")
                checked: page.fontSizeName === "large"
                onChosen: page.fontSizeChosen("large")
            }
            EditorMenuRow {
                label: L10n.tr("extraLarge")
                checked: page.fontSizeName === "extraLarge"
                onChosen: page.fontSizeChosen("extraLarge")
            }
            EditorMenuRow {
                label: L10n.tr("lineWrap")
                checked: page.lineWrap
                onChosen: page.lineWrapChosen(!page.lineWrap)
            }
        }
    }

    // The editor's context menu: cut and paste only when editable, copy
    // and cut only with a selection, select all unless all is selected. It
    // closes once the selection, the text or the focus moves.
    MouseArea {
        anchors.fill: parent
        visible: contextMenu.visible
        acceptedButtons: Qt.AllButtons
        onPressed: contextMenu.visible = false
    }
    SuperellipseShape {
        id: contextMenu
        objectName: "contextMenu"
        property bool hasSelection: false
        property bool allSelected: false
        readonly property CodeField field: editor.field
        readonly property bool editable: editorState.editable
        visible: false
        width: 200
        height: contextColumn.implicitHeight + 12
        radius: 16
        color: Theme.surfaceColor(SurfaceScope.Card, true)
        borderColor: Theme.outlineVariant
        borderWidth: 1

        function open(at, hasSelection, allSelected) {
            contextMenu.hasSelection = hasSelection;
            contextMenu.allSelected = allSelected;
            const rows = (hasSelection && editable ? 1 : 0) + (hasSelection ? 1 : 0) + (editable ? 1 : 0)
                + (allSelected ? 0 : 1);
            if (rows === 0)
                return;
            x = Math.max(0, Math.min(at.x, page.width - width));
            y = Math.max(0, Math.min(at.y, page.height - height));
            visible = true;
        }

        Connections {
            target: editorState
            function onBarStateChanged() {
                contextMenu.visible = false;
            }
        }
        Connections {
            target: contextMenu.field
            function onSelectionChanged() {
                contextMenu.visible = false;
            }
            function onCaretRectangleChanged() {
                contextMenu.visible = false;
            }
            function onActiveFocusChanged() {
                if (contextMenu.field && !contextMenu.field.activeFocus)
                    contextMenu.visible = false;
            }
        }

        Column {
            id: contextColumn
            x: 6
            y: 6
            width: parent.width - 12
            EditorMenuRow {
                objectName: "contextCut"
                visible: contextMenu.hasSelection && contextMenu.editable
                label: L10n.tr("cut")
                onChosen: contextMenu.field.cut()
            }
            EditorMenuRow {
                objectName: "contextCopy"
                visible: contextMenu.hasSelection
                label: L10n.tr("copy")
                onChosen: contextMenu.field.copy()
            }
            EditorMenuRow {
                objectName: "contextPaste"
                visible: contextMenu.editable
                label: L10n.tr("paste")
                onChosen: contextMenu.field.paste()
            }
            EditorMenuRow {
                objectName: "contextSelectAll"
                visible: !contextMenu.allSelected
                label: L10n.tr("selectAll")
                onChosen: contextMenu.field.selectAll()
            }
        }
    }

    component EditorMenuRow: Item {
        id: row
        property string label
        property bool checked: false
        signal chosen

        width: parent ? parent.width : 0
        height: visible ? 36 : 0
        Accessible.role: Accessible.MenuItem
        Accessible.name: row.label
        Accessible.checked: row.checked
        Accessible.onPressAction: row.activate()

        function activate() {
            if (!row.enabled)
                return;
            // Closes the menu the row stands in (its column's surface).
            row.parent.parent.visible = false;
            row.chosen();
        }

        SuperellipseShape {
            anchors.fill: parent
            radius: 8
            color: hover.containsMouse && row.enabled ? Theme.withOpacity(Theme.onSurface, 0.08) : "transparent"
        }
        Text {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            textFormat: Text.PlainText
            color: row.enabled ? Theme.onSurface : Theme.withOpacity(Theme.onSurface, 0.38)
            AppText.style: AppText.Body
        }
        GlyphIcon {
            visible: row.checked
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            glyph: "check"
            size: 18
            color: Theme.primary
        }
        MouseArea {
            id: hover
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.activate()
        }
    }
}
