import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Overlays

// One level of a popup menu on its card (made by CommonPopupMenu, which
// owns the state): the root's items, or an unfolded item's children under
// a header row showing that item. Covered by a deeper level it shrinks
// towards the row that opened that level, dims and takes no input.
Item {
    id: levelView

    property var menu: null
    property int levelIndex: 0

    readonly property var levels: menu ? menu.levels : []
    readonly property var level: levels[levelIndex] || ({ items: [], parent: null, step: null, top: 0,
                                                           collapsedWidth: 160, unfoldedWidth: 160, maxWidth: 280 })
    readonly property int itemCount: level.items.length
    readonly property int depth: levels.length - 1 - levelIndex
    readonly property bool covered: depth > 0
    readonly property bool topSub: depth === 0 && levelIndex > 0
    readonly property bool lazy: menu ? menu.buildsLazily(level) : false
    readonly property var openedStep: levelIndex < levels.length - 1 ? levels[levelIndex + 1].step : null
    readonly property int openedIndex: openedStep ? openedStep.index : -2
    readonly property real originY: openedStep ? openedStep.top - level.top : 0
    readonly property real u: menu ? menu.unfoldValue : 1
    readonly property real c: Math.max(0, Math.min(1, u))
    readonly property real widthProgress: topSub ? Math.max(0, Math.min(1, c / 0.3)) : 1
    readonly property real coveredDepth: covered ? depth - 1 + c : 0
    readonly property real minWidth: level.collapsedWidth + (level.unfoldedWidth - level.collapsedWidth) * widthProgress
    readonly property real maxWidth: level.collapsedWidth + (level.maxWidth - level.collapsedWidth) * widthProgress
    readonly property real naturalWidth: (lazy ? lazyList.naturalWidth : rowsWidth) + 16
    // The widest row's own width (the column's implicit width is only the
    // width it gives its rows, so it never grew past the narrowest level).
    readonly property real rowsWidth: {
        let w = header.visible ? header.implicitWidth : 0;
        for (let i = 0; i < repeater.count; ++i) {
            const entry = repeater.itemAt(i) as MenuEntry;
            if (entry)
                w = Math.max(w, entry.rowItem.implicitWidth);
        }
        return w;
    }
    readonly property real contentHeight: (lazy ? lazyList.height : rows.implicitHeight) + 16
    readonly property real rowExtent: menu ? menu.rowExtent : 44
    readonly property real maxCardHeight: !menu ? Infinity
                                                : (levelIndex === 0 ? Math.min(menu.maxHeight, (menu.visibleItems + 0.5)
                                                                               * rowExtent + 16)
                                                                    : menu.maxHeight)
    // The rows of the level, one entry per item (rebuilt only when the
    // count changes).
    readonly property var entries: {
        const out = [];
        for (let i = 0; i < itemCount; ++i)
            out.push({ index: i, view: levelView });
        return out;
    }
    property alias card: cardItem

    // The row item of `index` (-1: the header), made and scrolled to first
    // in a lazy list; null when there is none.
    function rowItemAt(index) {
        if (index === -1)
            return level.parent ? header : null;
        if (index < 0 || index >= itemCount)
            return null;
        if (lazy) {
            lazyList.positionViewAtIndex(index, ListView.Contain);
            const made = lazyList.itemAtIndex(index);
            return made ? made.rowItem : null;
        }
        const entry = repeater.itemAt(index);
        return entry ? entry.rowItem : null;
    }

    // Scrolls the rows so that `rowItem` shows whole, by the nearest edge.
    function revealRow(rowItem) {
        if (lazy || !rowItem)
            return;
        rows.forceLayout();
        const top = rowItem.mapToItem(rows, 0, 0).y;
        const limit = Math.max(0, rows.implicitHeight - scroller.height);
        if (top < scroller.contentY)
            scroller.contentY = Math.max(0, top);
        else if (top + rowItem.height > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(limit, top + rowItem.height - scroller.height);
    }

    // The root's checked row, placed at 6/13 of the free height (0 puts it
    // at the top, 1 at the bottom), without motion.
    function revealChecked() {
        if (lazy || levelIndex !== 0)
            return;
        const items = level.items;
        let k = -1;
        for (let i = 0; i < items.length && k < 0; ++i) {
            if (items[i].checked)
                k = i;
        }
        const rowItem = k < 0 ? null : rowItemAt(k);
        if (!rowItem)
            return;
        rows.forceLayout();
        const top = rowItem.mapToItem(rows, 0, 0).y;
        const limit = Math.max(0, rows.implicitHeight - scroller.height);
        scroller.contentY = Math.max(0, Math.min(limit, top - (scroller.height - rowItem.height) * 6 / 13));
    }
    // Once the first layout is through.
    Timer {
        interval: 0
        running: true
        onTriggered: levelView.revealChecked()
    }

    function rowAtScene(scenePosition) {
        if (lazy) {
            const q = lazyList.mapFromItem(null, scenePosition.x, scenePosition.y);
            const row = lazyList.itemAt(q.x + lazyList.contentX, q.y + lazyList.contentY);
            return row ? row.menuRow : null;
        }
        if (topSub && menu.folding)
            return null;
        const q = rows.mapFromItem(null, scenePosition.x, scenePosition.y);
        const row = rows.childAt(q.x, q.y);
        return row && row.menuRow ? row.menuRow : null;
    }

    y: level.top
    x: (menu ? menu.stackWidth : width) - width
    z: levelIndex
    width: Math.max(minWidth, Math.min(maxWidth, naturalWidth))
    height: Math.min(contentHeight, maxCardHeight)
    enabled: !covered
    Accessible.ignored: covered
    transform: Scale {
        origin.x: levelView.width
        origin.y: levelView.originY
        xScale: Math.max(0, 1 - 0.05 * levelView.coveredDepth)
        yScale: xScale
    }

    PopupMenuCard {
        id: cardItem
        objectName: "menuCard" + levelView.levelIndex
        anchors.fill: parent
        opacity: levelView.covered && levelView.menu && levelView.menu.platter ? 0 : 1
        unfold: levelView.topSub ? levelView.u : 1
        origin: levelView.topSub ? { top: levelView.level.step.top - levelView.level.top,
                                     height: levelView.level.step.height } : null
        fill: Theme.surfaceColor(Theme.dark ? SurfaceScope.Block : SurfaceScope.Card)
        dim: Theme.withOpacity(Theme.surface, Math.min(0.4, 0.2 * levelView.coveredDepth))
        glass: LiquidGlassScope.of
        glassStyle: levelView.topSub ? LiquidGlassStyles.menu.scale(Math.max(0, Math.min(1, levelView.u / 0.35)))
                                     : LiquidGlassStyles.menu
        rim: levelView.topSub ? AlertLooks.menuRim(Theme.dark).scale(Math.max(0, Math.min(1, levelView.u / 0.35)))
                              : AlertLooks.menuRim(Theme.dark)
        platter: levelView.menu ? levelView.menu.platter : false

        Flickable {
            id: scroller
            objectName: "menuRows"
            x: 8
            y: 8
            width: levelView.width - 16
            height: levelView.height - 16
            visible: !levelView.lazy
            contentHeight: rows.implicitHeight
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            onDraggingChanged: {
                if (dragging && levelView.menu)
                    levelView.menu.scrolled();
            }

            Column {
                id: rows
                width: scroller.width
                opacity: levelView.topSub ? Math.max(0, Math.min(1, (levelView.u - 0.05) / 0.35)) : 1

                // The header of an unfolded level: the item that opened it.
                MenuRow {
                    id: header
                    visible: levelView.level.parent !== null
                    extent: levelView.rowExtent
                    height: visible ? implicitHeight : 0
                    width: rows.width
                    item: levelView.level.parent || ({})
                    rowIndex: -1
                    action: levelView.menu ? levelView.menu.toggleTop : null
                    opensOnHold: levelView.menu ? !levelView.menu.folding : false
                    held: !levelView.covered && levelView.menu !== null && levelView.menu.heldRow === -1
                    arrowTurns: levelView.covered ? 0.25 : 0.25 * levelView.u
                }
                Item {
                    visible: levelView.level.parent !== null
                    width: rows.width
                    height: visible ? 17 : 0
                    Rectangle {
                        y: 8
                        width: parent.width
                        height: 1
                        color: Theme.outlineVariant
                    }
                }
                Repeater {
                    id: repeater
                    model: levelView.lazy ? [] : levelView.entries
                    delegate: MenuEntry {
                        required property var modelData
                        view: modelData.view
                        index: modelData.index
                        width: modelData.view.width - 16
                    }
                }
            }
        }

        ListView {
            id: lazyList
            objectName: "menuList"
            x: 8
            y: 8
            visible: levelView.lazy
            width: levelView.width - 16
            height: levelView.lazy ? Math.min(levelView.itemCount, levelView.menu.visibleItems + 0.5)
                                     * levelView.rowExtent : 0
            model: levelView.lazy ? levelView.entries : []
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // The menu moves focus over the rows itself.
            keyNavigationEnabled: false
            readonly property real naturalWidth: levelView.lazy ? levelView.menu.lazyWidthOf(levelView.level.items) : 0
            onDraggingChanged: {
                if (dragging && levelView.menu)
                    levelView.menu.scrolled();
            }
            delegate: MenuEntry {
                required property var modelData
                view: modelData.view
                index: modelData.index
                width: modelData.view.width - 16
                height: modelData.view.rowExtent
            }
            Component.onCompleted: {
                if (!levelView.lazy)
                    return;
                const items = levelView.level.items;
                let k = -1;
                for (let i = 0; i < items.length; ++i) {
                    if (items[i].checked) {
                        k = i;
                        break;
                    }
                }
                const e = levelView.rowExtent;
                const visible = levelView.menu.visibleItems;
                const shown = Math.min(items.length, visible + 0.5);
                const top = (k - Math.floor(visible / 2)) * e;
                contentY = Math.max(0, Math.min(top, Math.max(0, items.length * e - shown * e)));
            }
        }
    }
}
