import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// One row of a popup menu: the item's glyph, its label on one line and a
// trailing chevron (an item with children, turned by `arrowTurns`) or a
// check (a checked item); highlighted while `held`. A row without action
// is drawn at alpha 0.3 and never highlights. The menu's press gesture
// runs the action; `menuRow` is what the gesture finds under the pointer.
// A row with an action takes keyboard focus (the menu moves it with the
// arrows and runs the focused row on Enter or Space); its focus highlight
// shows when focus came by key.
Item {
    id: row

    property var item: ({})
    property int rowIndex: 0
    property var action: null
    property bool opensOnHold: false
    property bool held: false
    // Quarter turns of the chevron (below 0: at rest).
    property real arrowTurns: -1
    // The row's height: a line of the label's style and 12 above and below,
    // following the text scale.
    property real extent: 44

    objectName: "menuRow " + (item.label || "")

    readonly property var menuRow: ({ index: rowIndex, action: action, opensOnHold: opensOnHold })
    readonly property bool hasChildren: !!(item.children && item.children.length > 0)
    readonly property bool trailing: hasChildren || !!item.checked
    readonly property color baseColor: item.destructive ? Theme.error : Theme.onSurface
    readonly property color rowColor: action ? baseColor : Theme.withOpacity(baseColor, 0.3)

    implicitHeight: extent
    height: extent
    activeFocusOnTab: !!action
    implicitWidth: 12 + (item.glyph ? 20 + 12 : 0) + label.implicitWidth + (trailing ? 8 + 16 + 8 : 12)

    Accessible.role: Accessible.Button
    Accessible.name: item.label || ""
    Accessible.checkable: !!item.checked
    Accessible.checked: !!item.checked
    Accessible.onPressAction: row.trigger()
    Accessible.ignored: !visible

    function trigger() {
        const run = row.action;
        if (typeof run === "function")
            run();
    }

    HoverHandler {
        id: hover
        enabled: !!row.action
    }

    SuperellipseShape {
        anchors.fill: parent
        radius: 16
        visible: row.held || hover.hovered || (row.activeFocus && FocusMovedByKey.moved)
        color: row.held ? Theme.withOpacity(Theme.onSurface, 0.12)
                        : (row.item.destructive ? Theme.withOpacity(Theme.error, 0.1)
                                                : Theme.withOpacity(Theme.onSurface, 0.08))
    }

    GlyphIcon {
        id: glyphIcon
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: !!row.item.glyph
        // Never an empty name (the icon would log it); hidden then.
        glyph: row.item.glyph || "more"
        size: 20
        color: row.rowColor
    }

    Text {
        id: label
        x: row.item.glyph ? 12 + 20 + 12 : 12
        width: row.width - x - (row.trailing ? 8 + 16 + 8 : 12)
        anchors.verticalCenter: parent.verticalCenter
        text: row.item.label || ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: row.rowColor
        AppText.style: AppText.Subheadline
    }

    GlyphIcon {
        x: row.width - 8 - 16
        anchors.verticalCenter: parent.verticalCenter
        visible: row.trailing
        glyph: row.hasChildren ? "chevronRight" : "check"
        size: 16
        color: row.rowColor
        rotation: row.hasChildren && row.arrowTurns >= 0 ? 360 * row.arrowTurns : 0
    }
}
