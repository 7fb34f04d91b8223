import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Controls
import Veltrin.Scaffold

// The frame of every page: a floating app bar over a scrim (leading
// button, title, folded actions, loading bar), the page search (a button
// that morphs into a search bar in the bar, or a field docked at the
// bottom), the sort mode, the keyword chips under the bar and the insets
// the body reads. The page's records go in; ScaffoldState folds and keeps
// the state, SearchMotion runs the morph on the window's clock.
FocusScope {
    id: scaffold

    property string title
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
    property int selectionCount: 0
    property bool sortable: false
    property bool isLoading: false
    // Told every new keyword list.
    property var keywordsUpdate: null
    // Opens the overflow menu: function(entries, anchorItem). The popup menu
    // plugs in here; entries are { label, glyph, onPressed, checked,
    // destructive }.
    property var menuOpener: null
    property color backgroundColor: (Theme.surface, Theme.page)
    // The route below can be gone back to (the back button, docking the
    // search on phones) and how to go back.
    property bool canGoBack: false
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

    implicitWidth: 480
    implicitHeight: 640

    ScaffoldState {
        id: frameState
        motion: motion
        actions: scaffold.actions
        primaryAction: scaffold.primaryAction
        confirmation: scaffold.confirmation
        menuItems: scaffold.menuItems
        showAllActions: scaffold.showAllActions
        selectionCount: scaffold.selectionCount
        sortable: scaffold.sortable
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
            scaffold.forceActiveFocus();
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

    Rectangle {
        anchors.fill: parent
        color: scaffold.backgroundColor
    }

    // The content under the bar: the keyword strip, then the body.
    FocusClearOfBar {
        id: content
        anchors.fill: parent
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
            Item {
                id: bodySlot
                objectName: "scaffoldBody"
                y: scaffold.hasKeywords ? strip.y + strip.height + 16 : 0
                width: parent.width
                height: parent.height - y
                FloatingBarScope.barHeight: scaffold.hasKeywords ? 0 : scaffold.barInset
                TopInsetScope.inset: scaffold.hasKeywords ? 0 : undefined
                BottomInsetScope.inset: scaffold.docked && !frameState.sorting ? 64 : 0
            }
        }
    }

    // The scrim the bar is read against: solid at the top, fading over the
    // bar and 16 px below it.
    Rectangle {
        width: parent.width
        height: scaffold.barHeight + 16
        gradient: Gradient {
            GradientStop {
                position: 0
                color: scaffold.backgroundColor
            }
            GradientStop {
                position: 1
                color: Theme.withOpacity(scaffold.backgroundColor, 0)
            }
        }
    }

    Item {
        id: barStack
        objectName: "appBar"
        width: parent.width
        height: scaffold.barHeight

        // Leading: the back button.
        Item {
            id: leadingSlot
            objectName: "leading"
            visible: scaffold.canGoBack && !scaffold.compactOpen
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
                    objectName: "backButton"
                    extent: 44
                    iconSize: 24
                    glyph: BarGlyphs.back
                    name: UiLocalizations.back
                    activated: scaffold.goBack
                }
            }
        }

        Text {
            id: titleText
            objectName: "title"
            visible: !scaffold.compactOpen
            anchors.verticalCenter: parent.verticalCenter
            x: leadingSlot.visible ? scaffold.edge + 44 + scaffold.edge : scaffold.edge
            width: Math.max(0, actionRow.x - x - scaffold.edge)
            text: scaffold.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurface
            opacity: scaffold.compactBar && scaffold.barSearch ? motion.titleFade : 1
            AppText.style: scaffold.sheetForm || (scaffold.compactBar && scaffold.canGoBack) ? AppText.Headline
                                                                                            : AppText.PageTitle
            Accessible.role: Accessible.Heading
            Accessible.name: scaffold.title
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

    DockedSearch {
        id: dockedSearchView
        visible: scaffold.docked && !frameState.sorting
        anchors.bottom: parent.bottom
        width: parent.width
        owner: scaffold
    }
}
