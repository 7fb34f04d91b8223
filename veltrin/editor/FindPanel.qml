import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Scaffold
import Veltrin.Editor

// The find-and-replace bar above the text. It keeps no state of its own:
// the query, the options, the matches and the replace mode live in the
// editor's find controller (`editor`), which every control reads or calls.
// Wide layout (a table of two columns) from 440 × the text scale, else a
// column.
FocusScope {
    id: panel

    readonly property EditorState editor: EditorScope.state
    readonly property bool readOnly: editor.readOnly
    property real topInset: 0
    property real textScale: Theme.textScale
    readonly property bool hasMatches: editor.matchCount > 0
    readonly property bool showReplace: editor.replaceMode && !readOnly
    readonly property bool wide: width >= 440 * textScale
    readonly property string counter: editor.findText.length === 0 ? "" : hasMatches ? (editor.currentMatch + 1) + "/"
                                                                                       + editor.matchCount :
                                                                                       L10n.tr("none")
    readonly property alias findField: findInput.input
    readonly property alias replaceField: replaceInput.input

    implicitHeight: topInset + 16 + layout.implicitHeight

    Keys.onEscapePressed: panel.editor.hideFind()
    // Shift+Enter anywhere in the panel, ahead of a field's own Enter.
    Shortcut {
        sequences: ["Shift+Return", "Shift+Enter"]
        enabled: panel.activeFocus
        autoRepeat: true
        onActivated: panel.editor.findPrevious()
    }

    Connections {
        target: panel.editor
        function onFocusFindField() {
            findInput.input.forceActiveFocus();
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: panel.topInset
        color: (Theme.surface, Theme.surfaceColor(SurfaceScope.level))
    }

    // The fields are panes of one goo surface on the raised level. Wide:
    // the find field and the controls in one row, the replace field and
    // its actions in a second. Narrow: one column.
    GooSurface {
        id: surface
        x: 16
        y: panel.topInset + 8
        width: panel.width - 32
        height: layout.implicitHeight
        color: (Theme.surface, Theme.surfaceColor(SurfaceScope.raisedLevel))

        Grid {
            id: layout
            width: surface.width
            columns: panel.wide ? 2 : 1
            rowSpacing: 8
            columnSpacing: 8
            verticalItemAlignment: Grid.AlignVCenter
            horizontalItemAlignment: Grid.AlignRight

            FindField {
                id: findInput
                width: panel.wide ? layout.width - controls.width - 8 : layout.width
                glyph: "search"
                hint: L10n.tr("search")
                text: panel.editor.findText
                onEdited: text => panel.editor.findText = text
                onSubmitted: {
                    panel.editor.findNext();
                    input.forceActiveFocus();
                }
                Row {
                    spacing: 2
                    Text {
                        objectName: "matchCounter"
                        visible: panel.counter.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        rightPadding: 4
                        text: panel.counter
                        textFormat: Text.PlainText
                        AppText.monospaced: true
                        AppText.style: AppText.Subheadline
                        color: Theme.onSurfaceVariant
                    }
                    FindOptionToggle {
                        objectName: "matchCase"
                        label: "Aa"
                        name: L10n.tr("matchCase")
                        on: panel.editor.caseSensitive
                        onToggled: panel.editor.toggleCaseSensitive()
                    }
                    FindOptionToggle {
                        objectName: "regex"
                        label: ".*"
                        name: L10n.tr("regex")
                        on: panel.editor.regex
                        onToggled: panel.editor.toggleRegex()
                    }
                }
            }
            Row {
                id: controls
                spacing: 8
                TonalButtonGroup {
                    extent: 36
                    TonalIconButton {
                        objectName: "previousMatch"
                        glyph: "expand"
                        rotation: 180
                        name: L10n.tr("previousMatch")
                        activated: panel.hasMatches ? () => panel.editor.findPrevious() : null
                    }
                    TonalIconButton {
                        objectName: "nextMatch"
                        glyph: "expand"
                        name: L10n.tr("nextMatch")
                        activated: panel.hasMatches ? () => panel.editor.findNext() : null
                    }
                }
                FindBarButton {
                    objectName: "replaceToggle"
                    visible: !panel.readOnly
                    glyph: "edit"
                    name: L10n.tr("replace")
                    selected: panel.editor.replaceMode
                    onClicked: panel.editor.toggleReplaceMode()
                }
                FindBarButton {
                    objectName: "closeFind"
                    glyph: "close"
                    name: L10n.tr("close")
                    onClicked: panel.editor.hideFind()
                }
            }
            FindField {
                id: replaceInput
                visible: panel.showReplace
                width: findInput.width
                glyph: "edit"
                hint: L10n.tr("replace")
                text: panel.editor.replaceText
                onEdited: text => panel.editor.replaceText = text
                onSubmitted: {
                    if (!panel.hasMatches)
                        return;
                    panel.editor.replaceCurrent();
                    input.forceActiveFocus();
                }
            }
            // The replace actions: tonal pill buttons, actionable only with
            // a match.
            Row {
                visible: panel.showReplace
                spacing: 8
                TonalButton {
                    objectName: "replaceOne"
                    size: TonalButtonTheme.Section
                    label: L10n.tr("replace")
                    activated: panel.hasMatches ? () => panel.editor.replaceCurrent() : null
                }
                TonalButton {
                    objectName: "replaceAll"
                    size: TonalButtonTheme.Section
                    label: L10n.tr("replaceAll")
                    activated: panel.hasMatches ? () => panel.editor.replaceAll() : null
                }
            }
        }

    }

    // A field of the panel: the application's search field as one pane of
    // the goo surface, as tall as a bar-size tonal button.
    component FindField: GooPane {
        id: field
        property string glyph
        property string hint
        property string text
        // The trailing row's items.
        default property alias trailing: search.trailing
        readonly property alias input: search.input
        signal edited(string text)
        signal submitted

        implicitHeight: 36

        SearchField {
            id: search
            anchors.fill: parent
            fieldHeight: 36
            glyph: field.glyph
            hintText: field.hint
            text: field.text
            edited: text => field.edited(text)
            submitted: () => field.submitted()
        }
    }

    // An option of the search: on, it stands on the primary colour.
    component FindOptionToggle: Item {
        id: toggle
        property string label
        property string name
        property bool on: false
        signal toggled

        implicitWidth: 28
        implicitHeight: 28
        Accessible.role: Accessible.CheckBox
        Accessible.name: toggle.name
        Accessible.checkable: true
        Accessible.checked: toggle.on
        Accessible.onPressAction: toggle.toggled()
        Accessible.ignored: !visible

        SuperellipseShape {
            anchors.fill: parent
            radius: 8
            color: toggle.on ? Theme.primary : "transparent"
        }
        Text {
            anchors.centerIn: parent
            text: toggle.label
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 13
            color: toggle.on ? Theme.onPrimary : Theme.onSurfaceVariant
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: toggle.toggled()
        }
    }

    // An icon button of the bar; selected, it stands on the primary colour.
    component FindBarButton: Item {
        id: bar
        property string glyph
        property string name
        property bool selected: false
        signal clicked

        implicitWidth: 36
        implicitHeight: 36
        Accessible.role: Accessible.Button
        Accessible.name: bar.name
        Accessible.checked: bar.selected
        Accessible.onPressAction: bar.clicked()
        Accessible.ignored: !visible

        SuperellipseShape {
            anchors.fill: parent
            radius: 1000
            color: bar.selected ? Theme.primary : Theme.surfaceColor(SurfaceScope.raisedLevel)
        }
        GlyphIcon {
            anchors.centerIn: parent
            glyph: bar.glyph
            size: 20
            color: bar.selected ? Theme.onPrimary : Theme.onSurface
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: bar.clicked()
        }
    }
}
