import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Scaffold
import Veltrin.Bind
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Views.Dashboard

// The dashboard page: the user's cards in one centred column on narrow
// pages, in provider mode and while editing, else in the wide layout. One
// view per card kind, made once and kept for the page's life (a card keeps
// its state when the layout changes or the cards are reordered: the views
// are moved, never made again); a kind's view is made when it is first
// placed. While editing the same views stand in the editor's one column,
// swaying, each with its remove button, above the cards that can be added.
CommonScaffold {
    id: page

    objectName: "dashboardPage"
    // Views shown in the bar beside the actions while not editing (the
    // core status button places itself here).
    property list<Component> headerExtras: [coreStatus]
    property bool editing: false
    // Rewritten by every layout pass.
    readonly property bool wide: frame.wide
    // The list the editor starts from (none: the stored one).
    property var seed: null

    readonly property bool editingAllowed: denied.value !== true
    readonly property bool providerMode: providerModeCell.value === true
    readonly property bool chosen: chosenCell.value === true
    readonly property bool hasAnnouncement: typeof announcementCell.value === "string"
                                            && announcementCell.value.length > 0
    // The middle rows of the wide layout grow while the profile has offers.
    readonly property bool hasOffers: !!offersCell.value && offersCell.value.length > 0
    readonly property var frame: DashboardLayout.frameOf(frameBody.width, frameBody.height, Theme.textScale, providerMode)
    readonly property bool wideLayout: wide && !editing
    readonly property real spacing: DashboardLayout.cardSpacing(viewModeCell.value ?? "desktop", Theme.spacingScale)
    readonly property var stored: dashboardState.value && dashboardState.value.dashboardWidgets
                                  ? dashboardState.value.dashboardWidgets : []
    // The list before the platform and the fixed cards: while editing the
    // seed unless a list was chosen; on a wide page the wide default list
    // until one is chosen; else the stored list.
    readonly property var cards: {
        if (editing)
            return !chosen && seed !== null ? seed : stored;
        if (wide && !chosen)
            return DashboardRegistry.wideDefaults;
        return stored;
    }
    readonly property var placed: DashboardRegistry.placed(cards, hasAnnouncement, providerMode)

    // A user who never chose a list and edits on a wide page starts from
    // the wide default list.
    function setEditing(value) {
        if (value && !editingAllowed)
            return;
        seed = value && wide && !chosen ? DashboardRegistry.wideDefaults : null;
        editing = value;
        if (value)
            editor.begin(placed);
    }
    onEditingChanged: {
        if (!editing) {
            editor.active = false;
            dragKind = "";
        }
        arrange();
    }

    // The editor: its working list (saved at every change), the sway all
    // its cards share, the lift of the dragged card.
    DashboardEditorState {
        id: editor
        input: page.editing ? page.placed : []
        providerMode: page.providerMode
        onSaveRequested: (shown, unseen) => saveCards.run([shown, unseen])
        onChanged: {
            if (page.editing)
                page.arrange();
        }
    }
    Command {
        id: saveCards
        name: "dashboard.saveCards"
    }
    // A card's arrival first opens its room (260 of the 460 ms), then it
    // fades and grows in; a departure runs backwards.
    readonly property DashboardEditorState editorState: editor
    readonly property var editorCards: editor.cards
    readonly property real swayValue: sway.value
    readonly property bool swayOn: editing && !Motion.reduced
    onSwayOnChanged: swayOn ? sway.repeat() : sway.stop()
    property string dragKind: ""
    // The pointer's and the grab's height in the cards' column, and the
    // index the dragged card would be dropped at.
    property real dragY: 0
    property real dragGrab: 0
    property int dragTarget: -1
    readonly property real liftT: lift.curvedValue
    // Where each card of the editor stands (its room times its height and
    // the spacing below it), in the order a drag previews.
    readonly property var editOrder: {
        const cards = editorCards;
        if (dragKind === "" || dragTarget < 0)
            return cards;
        const others = cards.filter(kind => kind !== dragKind);
        others.splice(dragTarget, 0, dragKind);
        return others;
    }
    property var slots: ({})
    readonly property var editLayout: {
        const tops = {};
        let y = 0;
        if (editing) {
            for (const kind of editOrder) {
                const slot = slots[kind];
                if (!slot)
                    continue;
                tops[kind] = y;
                y += (slot.cardHeight + spacing) * slot.room;
            }
        }
        return {
            "tops": tops,
            "height": y
        };
    }
    function startDrag(slot, y) {
        dragGrab = y - slot.y;
        dragY = y;
        dragTarget = editorCards.indexOf(slot.kind);
        dragKind = slot.kind;
        lift.forward();
    }
    // The drop index: the cards (without the dragged one) whose middle
    // lies above the dragged card's middle.
    function dragTo(y) {
        dragY = y;
        const dragged = slots[dragKind];
        const middle = y - dragGrab + (dragged ? dragged.cardHeight / 2 : 0);
        let top = 0;
        let index = 0;
        for (const kind of editorCards) {
            const slot = slots[kind];
            if (kind === dragKind || !slot)
                continue;
            const height = (slot.cardHeight + spacing) * slot.room;
            if (top + height / 2 < middle)
                ++index;
            top += height;
        }
        dragTarget = index;
    }
    function endDrag() {
        const from = editorCards.indexOf(dragKind);
        const to = dragTarget;
        dragKind = "";
        dragTarget = -1;
        lift.reverse();
        editor.reorder(from, to);
    }
    // Keeps an arriving card, with the page's insets, in view while its
    // room opens.
    function reveal(slot) {
        const top = grid.y + slot.y - page.topPadding;
        const bottom = grid.y + slot.y + (slot.cardHeight + spacing) * slot.room + page.bottomPadding;
        let target = scroller.contentY;
        if (bottom > target + scroller.height)
            target = Math.min(bottom - scroller.height, top);
        target = Math.max(0, Math.min(target, scroller.contentHeight - scroller.height));
        if (Math.abs(target - scroller.contentY) >= 1e-10)
            scroller.contentY = target;
    }

    // A lock that arrives while editing ends edit mode.
    onEditingAllowedChanged: {
        if (!editingAllowed)
            editing = false;
    }

    title: editing ? L10n.tr("editDashboard") : L10n.tr("dashboard")
    backgroundColor: DashboardStyle.page
    extraActions: editing ? [] : headerExtras
    actions: editingAllowed && !editing ? [{
                glyph: "dashboardEdit",
                tooltip: L10n.tr("editDashboard"),
                onPressed: () => page.setEditing(true)
            }] : []
    confirmation: editing ? {
                            glyph: "dashboardDone",
                            tooltip: L10n.tr("done"),
                            onPressed: () => page.setEditing(false)
                        } : null

    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    Component {
        id: coreStatus
        CoreStatusButton {}
    }
    // While editing, the first back request closes the editor.
    Loader {
        active: page.editing
        sourceComponent: Item {
            id: layer
            Component.onCompleted: layer.BackLayerScope.onClose = () => page.setEditing(false)
        }
    }
    CellValue {
        id: denied
        cell: "widgetEditingDenied"
    }
    CellValue {
        id: providerModeCell
        cell: "providerMode"
    }
    CellValue {
        id: chosenCell
        cell: "appSetting"
        field: "dashboardWidgetsChosen"
    }
    CellValue {
        id: viewModeCell
        cell: "viewMode"
    }
    CellValue {
        id: dashboardState
        cell: "dashboardState"
    }
    CellValue {
        id: offersCell
        cell: "profileOffers"
    }
    CellValue {
        id: announcementCell
        cell: "announcement"
    }

    Item {
        id: frameBody
        anchors.fill: parent

        Controller {
            id: sway
            duration: 3600
        }
        Controller {
            id: lift
            duration: Motion.duration(250)
            curve: Curves.EaseOut
        }

        Flickable {
            id: scroller
            objectName: "dashboardScroll"
            anchors.fill: parent
            clip: true
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            contentWidth: width
            contentHeight: Math.max(height + 1, grid.y + grid.height + page.bottomPadding)

            // The cards in rows: in the wide layout the typed rows (cards
            // of one kind of row side by side, each as wide as its share of
            // the spans), else one card a row; the cards of a row stretch
            // to the tallest of them. The views are the item's children,
            // placed or not.
            Item {
                id: grid
                objectName: "dashboardCards"
                readonly property int columns: page.wideLayout ? page.frame.columns : 1
                readonly property real spacing: page.spacing
                readonly property real columnInset: DashboardLayout.columnInset(scroller.width)
                readonly property real cell: page.wideLayout
                                             ? DashboardLayout.wideColumnWidth(scroller.width, columns, spacing,
                                                                               page.frame.textScale)
                                             : scroller.width - 2 * columnInset
                // A grid narrower than the page (columns at their widest)
                // stands centred.
                readonly property real inset: page.wideLayout
                                              ? 16 + Math.max(0, (scroller.width - 40 - columns * cell
                                                                  - (columns - 1) * spacing) / 2)
                                              : columnInset
                readonly property var rows: DashboardLayout.wideRows(page.placed, columns)
                // The placed views, row by row (set by arrange), and what
                // their rows measure.
                property var rowItems: []
                // The wide layout's rows have fixed heights by kind, or a
                // card's own height where it is taller (the cards that have
                // no wide view yet, the announcement); with four
                // columns a last bottom row that the page holds at its
                // height fills the page below the others. The one column
                // takes each card's own height.
                readonly property var rowHeights: {
                    const wide = page.wideLayout;
                    const heights = rowItems.map((items, r) => {
                                                     const own = items.reduce(
                                                         (most, item) => Math.max(most, item.implicitHeight), 0);
                                                     if (!wide || !rows[r])
                                                         return own;
                                                     const fixed = DashboardLayout.wideRowHeight(
                                                         rows[r].kind, page.frame.density, page.frame.textScale,
                                                         page.hasOffers);
                                                     return Math.max(fixed, own);
                                                 });
                    const last = heights.length - 1;
                    if (wide && columns === 4 && last >= 0 && rows[last] && rows[last].bottom === true) {
                        let above = 0;
                        for (let r = 0; r < last; ++r)
                            above += heights[r] + spacing;
                        const left = scroller.height - page.topPadding - page.bottomPadding - above;
                        if (left >= heights[last])
                            heights[last] = left;
                    }
                    return heights;
                }
                readonly property var rowTops: {
                    const tops = [];
                    let top = 0;
                    for (const height of rowHeights) {
                        tops.push(top);
                        top += height + spacing;
                    }
                    return tops;
                }
                x: inset
                y: page.topPadding
                width: columns * cell + (columns - 1) * spacing
                height: page.editing ? page.editLayout.height + addSection.height
                                     : rowTops.length > 0 ? rowTops[rowTops.length - 1]
                                                            + rowHeights[rowHeights.length - 1] : 0
                DashboardDensityScope.density: page.wideLayout ? page.frame.density : DashboardDensityScope.Mobile
                DashboardDensityScope.textScale: page.frame.textScale

                Repeater {
                    id: views
                    model: DashboardRegistry.builtKinds
                    onItemAdded: page.arrange()
                    delegate: DashboardCardSlot {
                        required property string modelData
                        kind: modelData
                        host: page // qmllint disable unqualified
                        column: grid // qmllint disable unqualified
                    }
                }

                // The cards that can still be added, below the editor's.
                Column {
                    id: addSection
                    objectName: "dashboardAddable"
                    y: page.editLayout.height
                    width: grid.width
                    visible: page.editing && editor.addable.length > 0
                    height: visible ? implicitHeight : 0
                    spacing: 8

                    Text {
                        width: parent.width
                        leftPadding: 4
                        bottomPadding: 4
                        text: L10n.tr("dashboardAddableSection")
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceVariant
                        AppText.style: AppText.Footnote
                        AppText.emphasized: true
                    }
                    Repeater {
                        model: page.editing ? editor.addable : []
                        delegate: DashboardAddRow {
                            required property var modelData
                            width: parent ? parent.width : 0
                            entry: modelData
                            glyph: DashboardCards.glyphs[modelData.kind] ?? ""
                            added: kind => editor.add(kind)
                        }
                    }
                }
            }
        }
    }

    // Table mode: four columns whose last row is the bottom row (the
    // connection and proxy-group cards), on a page tall enough below the
    // other rows for the connections table's header and three rows. That
    // row then fills the page, the connection stats card shows its table
    // and takes 3 parts of the row's width to the others' 2.
    property bool tableMode: false
    // Decided once the layout settled (after its row heights changed).
    Timer {
        id: tableModeCheck
        interval: 0
        onTriggered: page.updateTableMode()
    }
    function updateTableMode() {
        const rows = grid.rows || [];
        const last = rows.length - 1;
        const fits = page.wideLayout && grid.columns === 4 && last >= 0 && rows[last].bottom === true
                   && scroller.height >= page.topPadding + (grid.rowTops[last] ?? 0) + page.bottomPadding
                   + DashboardLayout.connectionsTableMinHeight(page.frame.density, page.frame.textScale);
        if (fits === tableMode)
            return;
        tableMode = fits;
        arrange();
    }
    onWideLayoutChanged: tableModeCheck.restart()
    Connections {
        target: scroller
        function onHeightChanged() {
            tableModeCheck.restart();
        }
    }

    readonly property real topPadding: (FloatingBarScope.barHeight ?? 72) + 4
    readonly property real bottomPadding: BuildContextExtension.bottomInset(page) + 16

    // Moves the views into their rows in the placed order (a move keeps a
    // view's state: the views are only moved and sized), shows the placed
    // ones and gives each its share of the row's width.
    function arrange() {
        const byKind = {};
        for (let i = 0; i < views.count; ++i) {
            const item = views.itemAt(i);
            if (item)
                byKind[item.kind] = item;
        }
        slots = byKind;
        if (editing) {
            arrangeEditor(byKind);
            return;
        }
        const shown = {};
        const rows = grid.rows || [];
        const rowItems = [];
        for (let r = 0; r < rows.length; ++r) {
            const cards = rows[r].cards;
            const spans = page.tableMode && r === rows.length - 1
                        ? cards.map(kind => kind === "connectionStats" ? 3 : 2) : rows[r].spans;
            let total = 0;
            for (const span of spans)
                total += span;
            const share = grid.width - (cards.length - 1) * grid.spacing;
            const items = [];
            let x = 0;
            for (let c = 0; c < cards.length; ++c) {
                const item = byKind[cards[c]];
                if (!item)
                    continue;
                const row = r;
                item.x = x;
                item.width = total > 0 ? share * spans[c] / total : share;
                item.y = Qt.binding(() => grid.rowTops[row] ?? 0);
                item.height = Qt.binding(() => grid.rowHeights[row] ?? 0);
                item.made = true;
                item.visible = true;
                shown[cards[c]] = true;
                x += item.width + grid.spacing;
                items.push(item);
            }
            rowItems.push(items);
        }
        for (const kind in byKind) {
            if (!shown[kind])
                byKind[kind].visible = false;
        }
        grid.rowItems = rowItems;
    }
    // The editor's column: its cards (those leaving too) one a row, each
    // where its room puts it, the dragged one under the pointer.
    function arrangeEditor(byKind) {
        const inEditor = {};
        for (const kind of editorCards) {
            const item = byKind[kind];
            if (!item)
                continue;
            item.x = 0;
            item.width = grid.width;
            item.y = Qt.binding(() => page.dragKind === kind ? page.dragY - page.dragGrab
                                                             : (page.editLayout.tops[kind] ?? 0));
            item.height = Qt.binding(() => item.cardHeight);
            item.made = true;
            item.visible = true;
            inEditor[kind] = true;
        }
        for (const kind in byKind) {
            if (!inEditor[kind])
                byKind[kind].visible = false;
        }
        grid.rowItems = [];
    }
    onPlacedChanged: arrange()
    Connections {
        target: grid
        function onCellChanged() {
            page.arrange();
        }
        function onRowsChanged() {
            page.arrange();
        }
        function onRowTopsChanged() {
            tableModeCheck.restart();
        }
    }
    Component.onCompleted: arrange()
}
