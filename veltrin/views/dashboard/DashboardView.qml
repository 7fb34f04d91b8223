import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Scaffold
import Veltrin.Bind
import Veltrin.Views.Dashboard

// The dashboard page: the user's cards in one centred column on narrow
// pages, in provider mode and while editing, else in the wide layout. One
// view per card kind, made once and kept for the page's life (a card keeps
// its state when the layout changes or the cards are reordered: the views
// are moved, never made again).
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
        id: announcementCell
        cell: "announcement"
    }

    Item {
        id: frameBody
        anchors.fill: parent

        Flickable {
            id: scroller
            objectName: "dashboardScroll"
            anchors.fill: parent
            clip: true
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            contentWidth: width
            contentHeight: Math.max(height + 1, grid.y + grid.height + page.bottomPadding)

            Grid {
                id: grid
                objectName: "dashboardCards"
                readonly property real inset: page.wideLayout ? 16 : DashboardLayout.columnInset(scroller.width)
                readonly property real cell: page.wideLayout
                                             ? Math.max(0, (scroller.width - 40 - (columns - 1) * spacing) / columns)
                                             : scroller.width - 2 * inset
                x: inset
                y: page.topPadding
                columns: page.wideLayout ? page.frame.columns : 1
                spacing: page.spacing
                DashboardDensityScope.density: page.wideLayout ? page.frame.density : DashboardDensityScope.Mobile
                DashboardDensityScope.textScale: page.frame.textScale

                Repeater {
                    id: views
                    model: DashboardRegistry.builtKinds
                    onItemAdded: page.arrange()
                    delegate: Loader {
                        required property string modelData
                        readonly property string kind: modelData
                        objectName: "card_" + modelData
                        visible: false
                        // A card that is not placed is kept but idle: it
                        // neither polls nor ticks.
                        PageActivityScope.active: visible && parent !== null && parent.PageActivityScope.active
                        source: DashboardCards.urlOf(modelData)
                    }
                }
            }
        }
    }

    readonly property real topPadding: (FloatingBarScope.barHeight ?? 72) + 4
    readonly property real bottomPadding: BuildContextExtension.bottomInset(page) + 16

    // Moves the views into the placed order (a move keeps a view's state),
    // shows the placed ones and gives each the cell's width.
    function arrange() {
        const byKind = {};
        for (let i = 0; i < views.count; ++i) {
            const item = views.itemAt(i);
            if (item) {
                byKind[item.kind] = item;
                item.width = grid.cell;
                item.visible = placed.indexOf(item.kind) >= 0;
            }
        }
        for (const kind of placed) {
            const item = byKind[kind];
            if (item) {
                item.parent = null;
                item.parent = grid;
            }
        }
    }
    onPlacedChanged: arrange()
    Connections {
        target: grid
        function onCellChanged() {
            page.arrange();
        }
    }
    Component.onCompleted: arrange()
}
