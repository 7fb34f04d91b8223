import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Overlays

// The body of every popup menu: a card of rows; an item with children
// unfolds a further card in place, growing out of its row while the cards
// below shrink towards it and dim. Rows are operated with one continuous
// press: press, slide (the highlight follows), release on a row to run it;
// holding a row with children for 400 ms unfolds it and the release then
// picks nothing. The press that opened the popup from its anchor arrives
// through the route (`carriedSlide`/`carriedRelease`/`carriedCancel`).
// Back (Escape) or a tap on a covered card folds the top level; with only
// the root open back closes the popup. From the keyboard: focus comes to
// the checked (else the first enabled) row when the popup opens, Up and
// Down move it over the top level's enabled rows, Enter and Space run the
// focused row, the arrow the chevron points to opens a submenu (its first
// row takes focus) and the header folds it (focus goes back to the row
// that opened it). Given `maxVisibleItems`, a flat list
// (no children, no sections) is built lazily with fixed row heights.
//
// Items: `{ label, glyph, action, destructive, checked, section, children }`
// (`action` a function; an item without action and children is disabled;
// `section: true` starts a group). Picking pops the route and runs the
// action through `route.runPicked` (after the closing morph), or at once
// without a route.
FocusScope {
    id: menu

    property var items: []
    // Given (>= 0): the root builds lazily when it can. The root shows at
    // most this many rows and a half (7 when not given).
    property int maxVisibleItems: -1
    // The popup route (set by the popup frame); null works alone.
    property var route: null
    property real maxHeight: Infinity

    readonly property int visibleItems: maxVisibleItems >= 0 ? maxVisibleItems : 7
    // A line of the label's style (20) under the text scale, and 12 above
    // and below.
    readonly property real rowExtent: 24 + 20 * Theme.textScale
    readonly property bool platter: route ? route.platter : false

    // One step per unfolded level: the opener row's index, top (in the
    // menu), height and width + 16.
    property var steps: []
    property bool folding: false
    property bool foldRefocus: false
    // The highlighted row of the top level (-1: the header), undefined none.
    property var heldRow: undefined
    property bool holdFired: false
    property bool carrying: false
    property var holdRow: null
    readonly property var levels: resolveLevels(items, steps)
    onLevelsChanged: syncLevels()

    // One view per level, kept while its level is shown (its rows keep
    // their state while a deeper level comes and goes).
    property var levelViews: []
    readonly property real stackWidth: stack.width

    function syncLevels() {
        let views = levelViews.slice();
        while (views.length < levels.length)
            views.push(levelComponent.createObject(stack, { menu: menu, levelIndex: views.length }));
        while (views.length > levels.length)
            views.pop().destroy();
        if (views.length !== levelViews.length)
            levelViews = views;
    }
    readonly property real unfoldValue: unfoldMotion.value

    implicitWidth: stack.width
    implicitHeight: stack.height

    Accessible.role: Accessible.PopupMenu
    Accessible.ignored: !visible

    function resolveLevels(rootItems, allSteps) {
        const result = [{ items: rootItems || [], parent: null, step: null, top: 0,
                          collapsedWidth: 160, unfoldedWidth: 160, maxWidth: 280 }];
        for (let i = 0; i < allSteps.length; ++i) {
            const step = allSteps[i];
            const below = result[result.length - 1];
            const item = step.index < below.items.length ? below.items[step.index] : null;
            if (!item || !item.children || item.children.length === 0)
                break;
            const b = Math.max(step.width, below.unfoldedWidth);
            result.push({ items: item.children, parent: item, step: step, top: Math.max(0, step.top - 8),
                          collapsedWidth: b, unfoldedWidth: 1.12 * b, maxWidth: Math.max(1.12 * b, 280) });
        }
        return result;
    }

    function buildsLazily(level) {
        if (maxVisibleItems < 0 || level.parent)
            return false;
        for (let i = 0; i < level.items.length; ++i) {
            const item = level.items[i];
            if ((item.children && item.children.length > 0) || item.section)
                return false;
        }
        return true;
    }

    function levelItem(i) {
        return i < levelViews.length ? levelViews[i] : null;
    }

    // A list inside started to scroll: the row press is over.
    function scrolled() {
        pressArea.cancel();
    }

    // The row under a scene position on the top level: its `menuRow`
    // ({ index, action, opensOnHold }), or null.
    function rowAt(scenePosition) {
        const top = levelItem(levels.length - 1);
        if (!top || !top.card)
            return null;
        const p = top.card.mapFromItem(null, scenePosition.x, scenePosition.y);
        if (!top.card.contains(p.x, p.y))
            return null;
        return top.rowAtScene(scenePosition);
    }

    // The deepest unfolded card in scene coordinates (the closing morph
    // flows back from it), undefined with only the root.
    function topCardRect() {
        if (levels.length < 2)
            return undefined;
        const top = levelItem(levels.length - 1);
        if (!top || !top.card)
            return undefined;
        const d = top.card.drawn;
        const p = top.card.mapToItem(null, d.x, d.y);
        const q = top.card.mapToItem(null, d.x + d.width, d.y + d.height);
        return Qt.rect(p.x, p.y, q.x - p.x, q.y - p.y);
    }

    // The enabled rows of the top level (-1: its header), in order.
    function keyIndices() {
        const level = levels[levels.length - 1];
        const out = level.parent ? [-1] : [];
        for (let i = 0; i < level.items.length; ++i) {
            const item = level.items[i];
            if (item.action || (item.children && item.children.length > 0))
                out.push(i);
        }
        return out;
    }

    // The top level's row that has focus: its index (-1: the header), or
    // undefined.
    function focusedIndex() {
        const top = levelItem(levels.length - 1);
        const focused = menu.Window.activeFocusItem;
        if (!top || !focused || focused.menuRow === undefined)
            return undefined;
        const index = focused.menuRow.index;
        return top.rowItemAt(index) === focused ? index : undefined;
    }

    function focusRow(index) {
        const top = levelItem(levels.length - 1);
        const row = top ? top.rowItemAt(index) : null;
        if (!row)
            return false;
        row.forceActiveFocus(Qt.TabFocusReason);
        top.revealRow(row);
        return true;
    }

    // Focus to the checked row of the top level, else its first enabled one.
    function takeFocus() {
        const indices = keyIndices();
        const level = levels[levels.length - 1];
        for (let i = 0; i < indices.length; ++i) {
            if (indices[i] >= 0 && level.items[indices[i]].checked)
                return focusRow(indices[i]);
        }
        const first = indices.find(i => i >= 0);
        return first !== undefined ? focusRow(first) : (indices.length > 0 && focusRow(indices[0]));
    }

    function moveFocus(step) {
        const indices = keyIndices();
        if (indices.length === 0)
            return;
        const at = indices.indexOf(focusedIndex());
        const next = at < 0 ? (step > 0 ? 0 : indices.length - 1)
                            : Math.max(0, Math.min(indices.length - 1, at + step));
        focusRow(indices[next]);
    }

    Keys.onPressed: event => {
        if (folding)
            return;
        const opener = Qt.application.layoutDirection === Qt.RightToLeft ? Qt.Key_Left : Qt.Key_Right;
        const index = focusedIndex();
        const top = levelItem(levels.length - 1);
        const row = index === undefined || !top ? null : top.rowItemAt(index);
        switch (event.key) {
        case Qt.Key_Down:
            moveFocus(1);
            break;
        case Qt.Key_Up:
            moveFocus(-1);
            break;
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            if (!row)
                return;
            row.trigger();
            break;
        case opener:
            if (!row || index < 0 || !row.hasChildren)
                return;
            row.trigger();
            break;
        default:
            return;
        }
        event.accepted = true;
    }

    function hold(row) {
        holdTimer.stop();
        holdTimer.value = 0;
        holdFired = false;
        heldRow = row && row.action ? row.index : undefined;
        holdRow = row && row.action && row.opensOnHold ? row : null;
        if (holdRow)
            holdTimer.forward();
    }

    function slidePress(scenePosition) {
        const row = rowAt(scenePosition);
        const key = row && row.action ? row.index : undefined;
        if (key === heldRow)
            return;
        hold(key === undefined ? null : row);
    }

    function endPress(scenePosition) {
        let action = null;
        let coveredTap = false;
        if (!holdFired) {
            const row = rowAt(scenePosition);
            action = row ? row.action : null;
            coveredTap = !row && coveredCardAt(scenePosition);
        }
        cancelPress();
        if (action)
            action();
        else if (coveredTap)
            pop();
    }

    function cancelPress() {
        holdTimer.stop();
        holdFired = false;
        holdRow = null;
        heldRow = undefined;
    }

    function coveredCardAt(scenePosition) {
        for (let i = 0; i < levels.length - 1; ++i) {
            const level = levelItem(i);
            if (!level || !level.card)
                continue;
            const p = level.card.mapFromItem(null, scenePosition.x, scenePosition.y);
            if (level.card.contains(p.x, p.y))
                return true;
        }
        return false;
    }

    function select(action) {
        if (!action)
            return;
        if (route) {
            route.dismiss();
            route.runPicked(action);
        } else {
            action();
        }
    }

    // Unfolds the level of `rowItem` (the row at `index` of the top level).
    function push(rowItem, index) {
        let step = { index: index, top: 0, height: 0, width: 160 };
        if (rowItem && rowItem.width > 0 && rowItem.height > 0) {
            const p = rowItem.mapToItem(menu, 0, 0);
            step = { index: index, top: p.y, height: rowItem.height, width: rowItem.width + 16 };
        }
        if (route)
            route.unfold();
        const refocus = focusedIndex() !== undefined;
        folding = false;
        steps = steps.concat([step]);
        unfoldMotion.target = 0;
        unfoldMotion.jumpTo(0);
        unfoldTop();
        // From the keyboard the new level's first row takes focus.
        if (refocus)
            focusOpened.start();
    }

    function unfoldTop() {
        unfoldMotion.stiffness = 223.80;
        unfoldMotion.damping = 25.43;
        unfoldMotion.target = 1;
    }

    // Folds the top level away (nothing with only the root).
    function pop() {
        if (steps.length === 0 || folding)
            return;
        folding = true;
        foldRefocus = focusedIndex() !== undefined;
        unfoldMotion.stiffness = 341.51;
        unfoldMotion.damping = 36.96;
        unfoldMotion.target = 0;
    }

    function finishFold() {
        if (!folding)
            return;
        folding = false;
        const removed = steps[steps.length - 1];
        steps = steps.slice(0, steps.length - 1);
        if (heldRow === -1)
            heldRow = removed.index;
        unfoldMotion.target = 1;
        unfoldMotion.jumpTo(1);
        // Focus that was in the folded level goes back to its opener.
        if (foldRefocus)
            focusRow(removed.index);
        foldRefocus = false;
    }

    function toggleTop() {
        if (folding) {
            folding = false;
            unfoldTop();
        } else {
            pop();
        }
    }

    // Back folds the top level; with the root only it lets the route go.
    function backPressed() {
        if (menu.steps.length > 0) {
            menu.pop();
            return false;
        }
        return true;
    }

    SpringMotion {
        id: unfoldMotion
        target: 1
        stiffness: 223.80
        damping: 25.43
        onSettled: {
            if (menu.folding && target === 0)
                menu.finishFold();
            else if (!menu.folding && target === 1)
                jumpTo(1);
        }
    }

    Timer {
        id: focusOpened
        interval: 0
        onTriggered: {
            const first = menu.keyIndices().find(i => i >= 0);
            menu.focusRow(first !== undefined ? first : -1);
        }
    }

    Controller {
        id: holdTimer
        duration: 400
        onCompleted: {
            const row = menu.holdRow;
            if (!row || menu.heldRow !== row.index)
                return;
            row.action();
            menu.heldRow = -1;
            menu.holdFired = true;
            menu.holdRow = null;
        }
    }

    Connections {
        target: menu.route
        ignoreUnknownSignals: true
        function onCarriedSlide(scenePosition) {
            if (!menu.carrying && !menu.platter) {
                menu.carrying = true;
                elastic.pressAt(scenePosition);
            }
            if (menu.carrying)
                elastic.drag(scenePosition);
            menu.slidePress(scenePosition);
        }
        function onCarriedRelease(scenePosition) {
            menu.carrying = false;
            elastic.release();
            menu.endPress(scenePosition);
        }
        function onCarriedCancel() {
            menu.carrying = false;
            elastic.release();
            menu.cancelPress();
        }
    }

    Component.onCompleted: {
        CommonPopScope.onPop = menu.backPressed;
        syncLevels();
        unfoldMotion.jumpTo(1);
        if (route)
            route.topCard = menu.topCardRect;
    }
    Component.onDestruction: {
        if (route)
            route.topCard = undefined;
    }

    // The row gesture stands around the elastic press, so that it sees
    // every event of the press even where the elastic press takes it.
    RowPressArea {
        id: pressArea
        objectName: "menuPressArea"
        width: stack.width
        height: stack.height
        onStarted: scenePosition => menu.hold(menu.rowAt(scenePosition))
        onSlid: scenePosition => menu.slidePress(scenePosition)
        onEnded: scenePosition => menu.endPress(scenePosition)
        onCanceled: menu.cancelPress()

        ElasticPress {
            id: elastic
            width: stack.width
            height: stack.height
            pressEnabled: !menu.platter
            pullFromEdges: true
            grow: 16

            Item {
                id: stack
                width: {
                    let w = 0;
                    for (let i = 0; i < menu.levelViews.length; ++i)
                        w = Math.max(w, menu.levelViews[i].width);
                    return w;
                }
                height: {
                    let h = 0;
                    for (let i = 0; i < menu.levelViews.length; ++i)
                        h = Math.max(h, menu.levelViews[i].y + menu.levelViews[i].height);
                    return h;
                }

            }
        }
    }

    Component {
        id: levelComponent

        MenuLevel {}
    }

    Text {
        id: labelStyle
        visible: false
        AppText.style: AppText.Subheadline
    }
    FontMetrics {
        id: metrics
        font: labelStyle.font
    }

    // The lazy list's width: the widest row so far, stopping at the first
    // that reaches 264 (later, longer labels are cut).
    function lazyWidthOf(items) {
        let width = 0;
        for (let i = 0; i < items.length; ++i) {
            // Padding 24; a checked row 20 and the check's 8 + 16.
            const label = metrics.advanceWidth(items[i].label || "");
            const w = label + (items[i].checked ? 20 + 24 : 24) + (items[i].glyph ? 32 : 0);
            width = Math.max(width, w);
            if (width >= 264)
                break;
        }
        return width;
    }
}
