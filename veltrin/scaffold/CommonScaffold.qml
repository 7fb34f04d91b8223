import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Controls
import Veltrin.Navigation
import Veltrin.Overlays
import Veltrin.Sheets
import Veltrin.Scrolling
import Veltrin.Scaffold

// The frame of every page: a floating app bar over a scrim (leading
// button, title, folded actions, loading bar), the page search (a button
// that morphs into a search bar in the bar, or a field docked at the
// bottom), the sort mode, the keyword chips under the bar and the insets
// the body reads; under the provider's picture (PageBackdropScope) the
// page shows it behind everything. The page's records go in; ScaffoldState folds and keeps
// the state, SearchMotion runs the morph on the window's clock. In a
// bottom or form sheet the bar is the sheet's tool bar (with the drag
// handle in a bottom sheet) floating over the content, and the docked
// search is the sheet's footer.
FocusScope {
    id: scaffold

    property string title
    // Replaces the title entirely.
    property Component titleWidget: null
    // Popup menu entries ({ label, glyph, action, ... }): the title becomes
    // a button that opens them.
    property var titleMenuItems: []
    // Ready-made action views, after the buttons (each takes a slot).
    property list<Component> extraActions
    default property alias body: bodySlot.data
    // Action records { glyph, onPressed, tooltip, isLoading, isSelected }.
    property var actions: []
    property var primaryAction: null
    property var confirmation: null
    // Entries that always go into the overflow menu.
    property var menuItems: []
    property bool showAllActions: false
    // The page's search: called with the search text (null: no search).
    property var searchHandler: null
    property var searchActions: []
    // The buttons of a selection on the page (records like the actions):
    // the first two in a group, one slot; each further one a slot.
    property var selectionButtons: []
    property bool sortable: false
    property bool isLoading: false
    // Told every new keyword list.
    property var keywordsUpdate: null
    // Opens the overflow menu instead of the popup menu (the frame's own
    // CommonPopupBox): function(entries, anchorItem); entries are
    // { label, glyph, action, onPressed, checked, destructive }.
    property var menuOpener: null
    property color backgroundColor: (Theme.surface, Theme.page)
    // The route below can be gone back to (the back button, docking the
    // search on phones) and how to go back: by default a page pushed over
    // another goes back to it (the navigator asks the page's guards first).
    property bool canGoBack: RouteScope.route ? RouteScope.route.impliesAppBarDismissal : false
    property var goBack: null
    // Whether the page is the frontmost (Ctrl+F).
    property bool frontmost: true

    readonly property ScaffoldState frameState: frameState
    readonly property SearchMotion motion: motion
    readonly property int sheetType: SheetProvider.present ? SheetProvider.sheetType : SheetProvider.Page
    readonly property bool inSheet: sheetType !== SheetProvider.Page
    readonly property bool sheetForm: sheetType === SheetProvider.BottomSheet || sheetType === SheetProvider.FormSheet
    readonly property bool compactBar: ViewScope.isMobile || inSheet
    readonly property bool docked: searchHandler !== null
                                   && (sheetForm || (!inSheet && ViewScope.isMobile && canGoBack))
    readonly property real barHeight: sheetForm ? 48 : 72
    // The room the floating bar takes (a desktop window has no status bar).
    readonly property real barInset: sheetForm ? 68 : 72
    readonly property real edge: compactBar ? 16 : 20
    readonly property bool barSearch: frameState.barSearch
    readonly property bool settled: barSearch && frameState.searchShown
    readonly property bool compactOpen: settled && compactBar
    readonly property bool hasKeywords: frameState.keywords.length > 0
    // Inside a sheet: the first page of the sheet closes it; a form sheet
    // with a confirmation and no search puts Cancel and the confirmation
    // in a foot row instead of the bar.
    readonly property bool nestedPop: SheetProvider.present && typeof SheetProvider.nestedNavigatorPop === "function"
    readonly property bool closesSheet: inSheet && (!nestedPop || !canGoBack)
    readonly property bool footActions: closesSheet && confirmation !== null && searchHandler === null
                                        && sheetType === SheetProvider.FormSheet
    readonly property bool hasLeading: inSheet ? !footActions : canGoBack
    readonly property real footHeight: footActions ? 8 + 48 + 16 : 0
    readonly property bool showDragHandle: sheetType === SheetProvider.BottomSheet
    readonly property bool compactTitle: sheetForm || (compactBar && canGoBack)
    readonly property bool hasTitleMenu: titleWidget === null && titleMenuItems.length > 0

    // The sheet's own close when it gives one, else the nested pages' pop,
    // else a pop of the navigator the sheet stands on (a side or snap sheet
    // gives no close of its own).
    function closeSheet() {
        const close = SheetProvider.close;
        const nested = SheetProvider.nestedNavigatorPop;
        if (typeof close === "function")
            close();
        else if (typeof nested === "function")
            nested();
        else
            BaseNavigator.pop(scaffold);
    }
    function leadingAction() {
        if (closesSheet)
            closeSheet();
        else if (inSheet && nestedPop) {
            const pop = SheetProvider.nestedNavigatorPop;
            pop();
        } else if (typeof goBack === "function")
            goBack();
        else if (canGoBack)
            BaseNavigator.maybePop(scaffold);
    }
    function addKeyword(keyword) {
        frameState.addKeyword(keyword);
    }
    function handleExitSearching() {
        frameState.exitSearch(measure(barSearchView.pane));
        afterClose.restart();
    }
    function exitAppBarLayer() {
        const field = measure(barSearchView.pane);
        frameState.exitAppBarLayer(field);
        afterClose.restart();
    }
    // The search field gives up the focus (the frame keeps it, so keys
    // still reach the page).
    function dropSearchFocus() {
        for (const field of [barSearchView.field, dockedSearchView.field]) {
            field.input.focus = false;
            field.focus = false;
        }
        scaffold.forceActiveFocus();
    }
    function measure(item) {
        if (!item || item.width <= 0 || item.height <= 0 || !item.visible)
            return Qt.rect(0, 0, 0, 0);
        const p = item.mapToItem(barStack, 0, 0);
        return Qt.rect(p.x, p.y, item.width, item.height);
    }
    function toSearch() {
        frameState.openSearch(measure(actionRow.swellItem()), measure(actionRow.leadItem()),
                              compactBar ? measure(leadingSlot) : Qt.rect(0, 0, 0, 0));
        barSearchView.takeFocus();
    }
    function openMenu(anchor) {
        if (typeof menuOpener === "function") {
            const open = menuOpener;
            open(frameState.overflowItems, anchor);
        }
    }

    // A bottom or form sheet that does not fill its detent hugs the content:
    // the bar's room, the keyword strip, the body's natural height (its
    // tallest child's implicit height) and the foot row. A body that gives
    // no natural height fills.
    readonly property bool hugsContent: sheetForm && !SheetOverhangScope.fillsDetent
    readonly property real bodyNaturalHeight: {
        const children = bodySlot.children;
        let tallest = 0;
        for (let i = 0; i < children.length; ++i)
            tallest = Math.max(tallest, children[i].implicitHeight);
        return tallest;
    }

    implicitWidth: 480
    implicitHeight: hugsContent && bodyNaturalHeight > 0
                    ? barInset + (hasKeywords ? 4 + 36 + 16 : 0) + bodyNaturalHeight + footHeight : 640

    ScaffoldState {
        id: frameState
        motion: motion
        actions: scaffold.actions
        primaryAction: scaffold.primaryAction
        confirmation: scaffold.confirmation
        menuItems: scaffold.menuItems
        showAllActions: scaffold.showAllActions
        selectionCount: scaffold.selectionButtons.length
        extraCount: scaffold.extraActions.length
        sortable: scaffold.sortable
        footActions: scaffold.footActions
        hasSearch: scaffold.searchHandler !== null
        searchHandler: scaffold.searchHandler
        dockedSearch: scaffold.docked
        compactBar: scaffold.compactBar
        searchAction: ({
                glyph: BarGlyphs.search,
                tooltip: UiLocalizations.search,
                onPressed: function () {
                    scaffold.toSearch();
                }
            })
        sortAction: ({
                glyph: Glyphs.named("sort"),
                tooltip: UiLocalizations.sort,
                isSelected: frameState.sorting,
                onPressed: function () {
                    frameState.toggleSorting();
                }
            })
        onKeywordsUpdated: keywords => {
            if (typeof scaffold.keywordsUpdate === "function") {
                const call = scaffold.keywordsUpdate;
                call(keywords);
            }
        }
        onClearInputRequested: {
            barSearchView.field.text = "";
            dockedSearchView.field.text = "";
            scaffold.dropSearchFocus();
        }
    }

    SearchMotion {
        id: motion
    }

    // After the close began: the origin again, once the bar has laid out.
    Timer {
        id: afterClose
        interval: 0
        onTriggered: frameState.remeasureOrigin(scaffold.measure(actionRow.swellItem()),
                                                scaffold.measure(actionRow.leadItem()),
                                                scaffold.compactBar ? scaffold.measure(leadingSlot) : Qt.rect(0, 0, 0, 0))
    }

    Shortcut {
        sequences: ["Ctrl+F"]
        enabled: frameState.hasSearch && !frameState.sorting && scaffold.frontmost && scaffold.visible
                 && PageActivityScope.active
        onActivated: {
            if (frameState.searchOpen || scaffold.docked) {
                const view = scaffold.docked ? dockedSearchView : barSearchView;
                view.field.input.forceActiveFocus();
                view.field.input.selectAll();
            } else {
                scaffold.toSearch();
            }
        }
    }

    // A page under the provider's backdrop shows the picture under a scrim
    // of its colour instead of the plain colour (sheets keep theirs).
    readonly property bool backdropShown: !inSheet && PageBackdropScope.present
    readonly property color scrimColor: backdropShown ? PageBackdropScope.scrimOf(backgroundColor) : backgroundColor

    // A form sheet's card is rounded: the page's colour and the bar's scrim
    // keep its corners (the card's frost fills the sliver between the
    // circle and its superellipse in the same colour).
    readonly property real cornerRadius: sheetType === SheetProvider.FormSheet ? 34 : 0

    Rectangle {
        objectName: "pageColor"
        visible: !scaffold.showDragHandle && !scaffold.backdropShown
        anchors.fill: parent
        radius: scaffold.cornerRadius
        color: scaffold.backgroundColor
    }
    PageBackdrop {
        objectName: "pageBackdrop"
        visible: scaffold.backdropShown
        anchors.fill: parent
        color: scaffold.backgroundColor
    }
    // A bottom sheet's page keeps the sheet's rounded top.
    SuperellipseShape {
        objectName: "sheetPageColor"
        visible: scaffold.showDragHandle
        anchors.fill: parent
        topLeftRadius: 28
        topRightRadius: 28
        color: scaffold.backgroundColor
    }

    // The content under the bar: the keyword strip, then the body.
    FocusClearOfBar {
        id: content
        parent: scaffold.sheetForm ? sheetContentSlot : scaffold
        z: 1
        anchors.fill: parent
        anchors.bottomMargin: scaffold.sheetForm ? 0 : scaffold.footHeight
        barInset: scaffold.barInset
        FloatingBarScope.barHeight: scaffold.barInset

        KeywordStrip {
            id: strip
            visible: scaffold.hasKeywords
            y: 4 + scaffold.barInset
            width: parent.width
            keywords: frameState.keywords
            owner: frameState
        }

        BodyBoundary {
            // A hugging sheet form limited below its content's height (a
            // form sheet in a short window) scrolls its body here, so the
            // bar and the foot row stay in view. The controller drives it,
            // so in a bottom sheet the body shares the finger with the
            // sheet (raised first, pulled down from the top); it takes no
            // gesture while the body fits, leaving the body's own lists
            // theirs.
            ScrollController {
                id: bodyController
                objectName: "scaffoldBodyController"
                anchors.fill: parent
                interactive: bodyScroll.overflows

                Flickable {
                    id: bodyScroll
                    objectName: "scaffoldBodyScroll"
                    readonly property real room: height - bodySlot.y
                    readonly property real extent: scaffold.bodyNaturalHeight + (scaffold.hasKeywords ? 0 : scaffold.barInset)
                    readonly property bool overflows: scaffold.hugsContent && scaffold.bodyNaturalHeight > 0
                                                      && extent > room + 0.5
                    anchors.fill: parent
                    contentWidth: width
                    contentHeight: bodySlot.y + bodySlot.height
                    interactive: false
                    onOverflowsChanged: {
                        if (!overflows)
                            contentY = 0;
                    }

                    Item {
                        id: bodySlot
                        objectName: "scaffoldBody"
                        y: scaffold.hasKeywords ? strip.y + strip.height + 16 : 0
                        width: bodyScroll.width
                        height: bodyScroll.overflows ? bodyScroll.extent : bodyScroll.room
                        FloatingBarScope.barHeight: scaffold.hasKeywords ? 0 : scaffold.barInset
                        TopInsetScope.inset: scaffold.hasKeywords ? 0 : undefined
                        BottomInsetScope.inset: scaffold.docked && !frameState.sorting ? 64 : 0
                    }
                }
            }
        }
    }

    // The scrim the bar is read against: solid at the top, fading over the
    // bar and 16 px below it (in a sheet, the sheet header's own).
    Rectangle {
        visible: !scaffold.sheetForm
        z: 2
        width: parent.width
        height: scaffold.barHeight + 16
        gradient: Gradient {
            GradientStop {
                position: 0
                color: scaffold.scrimColor
            }
            GradientStop {
                position: 1
                color: Theme.withOpacity(scaffold.backgroundColor, 0)
            }
        }
    }

    // A sheet form: the bar in the sheet's tool bar floating over the
    // content, the docked search as the footer (kept on screen while the
    // sheet is pulled down).
    FloatingHeaderBody {
        id: sheetBody
        objectName: "sheetBody"
        radius: scaffold.cornerRadius
        visible: scaffold.sheetForm
        z: 1
        anchors.fill: parent
        anchors.bottomMargin: scaffold.footHeight
        color: scaffold.backgroundColor
        toolbar: SheetToolBar {
            objectName: "sheetToolBar"
            showDragHandle: scaffold.showDragHandle
            Item {
                id: sheetBarSlot
                width: parent.width
                height: scaffold.barHeight
            }
        }
        footer: Item {
            id: sheetFootSlot
            height: dockedSearchView.visible ? dockedSearchView.height : 0
        }
        Item {
            id: sheetContentSlot
            anchors.fill: parent
        }
    }

    Item {
        id: barStack
        objectName: "appBar"
        parent: scaffold.sheetForm ? sheetBarSlot : scaffold
        z: 3
        width: parent.width
        height: scaffold.barHeight

        // Leading: the back button.
        Item {
            id: leadingSlot
            objectName: "leading"
            visible: scaffold.hasLeading && !scaffold.compactOpen
            width: 44
            height: 44
            x: scaffold.LayoutMirroring.enabled ? parent.width - width - scaffold.edge : scaffold.edge
            anchors.verticalCenter: parent.verticalCenter
            opacity: (frameState.sorting ? 0 : 1) * (scaffold.compactBar && scaffold.barSearch ? motion.leadingFade : 1)
            enabled: !frameState.sorting && !(frameState.searchOpen && scaffold.compactBar)
            Behavior on opacity {
                enabled: !motion.running
                NumberAnimation {
                    duration: Motion.reduced ? 0 : 200
                }
            }
            TonalButtonGroup {
                extent: 44
                TonalIconButton {
                    objectName: scaffold.closesSheet ? "closeButton" : "backButton"
                    extent: 44
                    iconSize: 24
                    glyph: scaffold.closesSheet ? BarGlyphs.cross : BarGlyphs.back
                    name: scaffold.closesSheet ? UiLocalizations.close : UiLocalizations.back
                    activated: function () {
                        scaffold.leadingAction();
                    }
                }
            }
        }

        // The title: the page's own view, a button opening the title menu,
        // or the text; centred in a sheet.
        Item {
            id: titleSlot
            objectName: "titleSlot"
            readonly property real start: leadingSlot.visible ? scaffold.edge + 44 + scaffold.edge : scaffold.edge
            readonly property real end: actionRow.x - scaffold.edge
            readonly property real side: Math.max(start, parent.width - end)
            visible: !scaffold.compactOpen
            x: scaffold.sheetForm ? side : start
            width: Math.max(0, scaffold.sheetForm ? parent.width - 2 * side : end - start)
            height: parent.height
            opacity: scaffold.compactBar && scaffold.barSearch ? motion.titleFade : 1

            Loader {
                objectName: "titleWidget"
                active: scaffold.titleWidget !== null
                sourceComponent: scaffold.titleWidget
                anchors.verticalCenter: parent.verticalCenter
                x: scaffold.sheetForm ? Math.max(0, (parent.width - width) / 2) : 0
            }

            Text {
                id: titleText
                objectName: "title"
                visible: scaffold.titleWidget === null && !scaffold.hasTitleMenu
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                horizontalAlignment: scaffold.sheetForm ? Text.AlignHCenter : Text.AlignLeft
                text: scaffold.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurface
                AppText.style: scaffold.compactTitle ? AppText.Headline : AppText.PageTitle
                Accessible.role: Accessible.Heading
                Accessible.name: scaffold.title
                Accessible.ignored: !visible
            }

            CommonPopupBox {
                id: titleMenu
                objectName: "titleMenu"
                visible: scaffold.hasTitleMenu
                enabled: visible
                placement: PopupPlacement.OverAnchorStart
                popup: titleMenuBody
                anchors.verticalCenter: parent.verticalCenter
                x: scaffold.sheetForm ? Math.max(0, (parent.width - width) / 2) : 0
                width: Math.min(titleMenuRow.implicitWidth, parent.width)
                height: Math.max(titleMenuRow.implicitHeight, 32)

                Item {
                    id: titleMenuButton
                    objectName: "titleMenuButton"
                    width: titleMenu.width
                    height: titleMenu.height
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: scaffold.title
                    Accessible.onPressAction: titleMenu.open()
                    Accessible.ignored: !visible
                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                    Row {
                        id: titleMenuRow
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: scaffold.compactTitle ? 2 : 4
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(0, Math.min(implicitWidth, titleSlot.width - titleMenuRow.spacing - chevron.width))
                            text: scaffold.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.onSurface
                            AppText.style: scaffold.compactTitle ? AppText.Headline : AppText.PageTitle
                        }
                        GlyphIcon {
                            id: chevron
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: BarGlyphs.titleChevron
                            size: scaffold.compactTitle ? 16 : 20
                            color: Theme.onSurfaceVariant
                        }
                    }
                }
            }
        }

        BarActionRow {
            id: actionRow
            visible: !scaffold.settled
            anchors.verticalCenter: parent.verticalCenter
            x: scaffold.LayoutMirroring.enabled ? scaffold.edge : parent.width - width - scaffold.edge
            owner: scaffold
        }

        BarSearch {
            id: barSearchView
            anchors.fill: parent
            owner: scaffold
        }

        Rectangle {
            objectName: "loadingBar"
            visible: scaffold.isLoading
            anchors.bottom: parent.bottom
            width: parent.width
            height: 3
            color: Theme.withOpacity(Theme.primary, 0.24)
            Rectangle {
                id: runner
                width: parent.width / 3
                height: parent.height
                color: Theme.primary
                NumberAnimation on x {
                    running: scaffold.isLoading && !Motion.reduced
                    loops: Animation.Infinite
                    from: -runner.width
                    to: runner.parent.width
                    duration: 1200
                }
            }
        }

        // While the search is open or in sort mode, back and Escape close
        // that layer first.
        Loader {
            id: layer
            active: frameState.layerOpen
            sourceComponent: AppBarLayer {}
        }
        Connections {
            target: layer.item as AppBarLayer
            function onCloseRequested() {
                scaffold.exitAppBarLayer();
            }
        }
    }

    // The title menu reads the frame's entries (a component of this file
    // sees its ids; the 6.4 linter does not know that).
    Component {
        id: titleMenuBody
        CommonPopupMenu {
            items: scaffold.titleMenuItems // qmllint disable unqualified
        }
    }

    // The form sheet's foot row: Cancel, then the confirmation as the
    // primary action (disabled while it loads).
    Item {
        objectName: "footActions"
        z: 4
        visible: scaffold.footActions
        anchors.bottom: parent.bottom
        width: parent.width
        height: scaffold.footHeight
        AlertActions {
            x: 16
            y: 8
            width: parent.width - 32
            AlertAction {
                text: UiLocalizations.cancel
                tapped: function () {
                    scaffold.closeSheet();
                }
            }
            AlertAction {
                primary: true
                text: scaffold.confirmation ? scaffold.confirmation.tooltip ?? "" : ""
                tapped: scaffold.confirmation && !scaffold.confirmation.isLoading ? scaffold.confirmation.onPressed : null
            }
        }
    }

    DockedSearch {
        id: dockedSearchView
        parent: scaffold.sheetForm ? sheetFootSlot : scaffold
        z: 5
        visible: scaffold.docked && !frameState.sorting
        anchors.bottom: parent.bottom
        width: parent.width
        owner: scaffold
    }
}
