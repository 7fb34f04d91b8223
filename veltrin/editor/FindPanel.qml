import QtQuick
import Veltrin.Ui
import Veltrin.Kit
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

    function searchAtFieldCaret() {
        if (panel.editor && findInput.input.text === panel.editor.findText)
            panel.editor.findFieldMoved();
    }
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
    // Moving the caret in the find field searches again from the editor's
    // caret and goes to that match.
    Connections {
        target: findInput.input
        function onCursorPositionChanged() {
            caretMoved.restart();
        }
    }
    // After the field's own update (the text may be changing with it).
    Timer {
        id: caretMoved
        interval: 0
        onTriggered: panel.searchAtFieldCaret()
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
                        glyph: "matchCase"
                        name: L10n.tr("matchCase")
                        on: panel.editor.caseSensitive
                        onToggled: panel.editor.toggleCaseSensitive()
                    }
                    FindOptionToggle {
                        objectName: "regex"
                        glyph: "regex"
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
                        glyph: "chevronUp"
                        name: L10n.tr("previousMatch")
                        activated: panel.hasMatches ? () => panel.editor.findPrevious() : null
                        FindTip {
                            text: parent.name
                        }
                    }
                    TonalIconButton {
                        objectName: "nextMatch"
                        glyph: "chevronDown"
                        name: L10n.tr("nextMatch")
                        activated: panel.hasMatches ? () => panel.editor.findNext() : null
                        FindTip {
                            text: parent.name
                        }
                    }
                }
                FindBarButton {
                    objectName: "replaceToggle"
                    visible: !panel.readOnly
                    glyph: "swap"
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
                glyph: "swap"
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

    // An option of the search: on, it stands on the primary colour. It
    // takes the keyboard focus (Space or Enter toggles it) and names itself
    // in a tooltip.
    component FindOptionToggle: Item {
        id: toggle
        property string glyph
        property string name
        property bool on: false
        signal toggled

        implicitWidth: 28
        implicitHeight: 28
        activeFocusOnTab: true
        Accessible.role: Accessible.CheckBox
        Accessible.name: toggle.name
        Accessible.checkable: true
        Accessible.checked: toggle.on
        Accessible.onPressAction: toggle.toggled()
        Keys.onSpacePressed: toggle.toggled()
        Keys.onReturnPressed: toggle.toggled()
        Accessible.ignored: !visible

        SuperellipseShape {
            anchors.fill: parent
            radius: 8
            color: toggle.on ? Theme.primary : "transparent"
        }
        GlyphIcon {
            anchors.centerIn: parent
            glyph: toggle.glyph
            size: 18
            color: toggle.on ? Theme.onPrimary : Theme.onSurfaceVariant
        }
        FindFocusRing {
            shown: toggle.activeFocus
            standOff: toggle.on
            radius: 8
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: toggle.toggled()
        }
        FindTip {
            text: toggle.name
        }
    }

    // An icon button of the bar; selected, it stands on the primary colour.
    // Focusable, with its name as tooltip.
    component FindBarButton: Item {
        id: bar
        property string glyph
        property string name
        property bool selected: false
        signal clicked

        implicitWidth: 36
        implicitHeight: 36
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: bar.name
        Accessible.checkable: true
        Accessible.checked: bar.selected
        Accessible.onPressAction: bar.clicked()
        Keys.onSpacePressed: bar.clicked()
        Keys.onReturnPressed: bar.clicked()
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
        FindFocusRing {
            shown: bar.activeFocus
            standOff: bar.selected
            radius: 1000
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: bar.clicked()
        }
        FindTip {
            text: bar.name
        }
    }

    // The focus ring of a control reached by the keyboard; it stands off
    // a filled (selected) control.
    component FindFocusRing: SuperellipseShape {
        property bool shown: false
        property bool standOff: false
        anchors.fill: parent
        anchors.margins: standOff ? -3 : 0
        color: "transparent"
        borderColor: Theme.primary
        borderWidth: 2
        visible: shown && FocusMovedByKey.moved
    }

    // A control's name in a bubble below it while a mouse hovers it.
    component FindTip: Item {
        id: tip
        property string text
        readonly property bool showing: bubble.visible
        anchors.fill: parent

        HoverHandler {
            id: hover
            enabled: tip.text !== ""
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad | PointerDevice.Stylus
        }
        SuperellipseShape {
            id: bubble
            parent: tip.Window.window ? tip.Window.window.contentItem : tip
            visible: tip.text !== "" && hover.hovered
            z: 1000000
            radius: Theme.components.tooltipRadius
            color: Theme.components.tooltipColor
            width: message.implicitWidth + 16
            height: Math.max(24, message.implicitHeight + 8)
            onVisibleChanged: {
                if (!visible)
                    return;
                const space = bubble.parent;
                const below = tip.mapToItem(space, tip.width / 2, tip.height);
                x = Math.max(8, Math.min(below.x - width / 2, space.width - width - 8));
                y = below.y + 6 + height <= space.height - 8 ? below.y + 6 : below.y - tip.height - 6 - height;
            }
            Text {
                id: message
                anchors.centerIn: parent
                text: tip.text
                textFormat: Text.PlainText
                color: Theme.dark ? "black" : "white"
                AppText.style: AppText.Subheadline
            }
        }
    }
}
