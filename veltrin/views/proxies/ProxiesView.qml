import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Scaffold
import Veltrin.Lists
import Veltrin.Bind
import Veltrin.Sheets
import Veltrin.Views.Proxies

// The proxies page: every shown group as a foldable section of the group
// list, its members as cards; the bar toggles the outbound mode, tests
// every delay and folds or unfolds all groups; the search filters the
// members; the menu opens the view settings and the profile's proxy
// chains. In the tab style the groups are tabs over a pager of grids
// (ProxiesTabView.qml), and the menu scrolls to the shown group's pick. Picks and tests go to the proxies action.
CommonScaffold {
    id: page

    readonly property ProxiesPage model: model
    readonly property bool globalMode: mode.value === "global"
    // The groups as tabs over a pager (one-group mode keeps the list).
    readonly property bool tabStyle: model.styleType === "tab" && oneGroup.value !== true

    objectName: "proxiesPage"
    title: L10n.tr("proxies")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    searchHandler: function (text) {
        search.run([text]);
    }
    actions: {
        const list = [];
        if (globalAllowed.value === true)
            list.push({
                "glyph": page.globalMode ? "globe" : "modeRule",
                "tooltip": L10n.tr("outboundMode") + ": " + (page.globalMode ? L10n.tr("global") : L10n.tr("rule")),
                "onPressed": () => pickMode.run([page.globalMode ? "rule" : "global"])
            });
        list.push({
            "glyph": "bolt",
            "tooltip": L10n.tr("delayTestAll"),
            "isLoading": model.testingAny,
            "onPressed": model.testingAny ? null : () => testAll.run()
        });
        if (oneGroup.value !== true && !page.tabStyle)
            list.push({
                "glyph": model.allUnfolded ? "chevronUp" : "chevronDown",
                "tooltip": model.allUnfolded ? L10n.tr("foldAllGroups") : L10n.tr("unfoldAllGroups"),
                "onPressed": () => unfoldAll.run([!model.allUnfolded])
            });
        return list;
    }
    // The shown tab's test stays at hand while the search is open (it then
    // tests the matching members only).
    searchActions: page.tabStyle ? [{
            "glyph": "bolt",
            "tooltip": L10n.tr("delayTest"),
            "isLoading": model.currentGroupTesting,
            "onPressed": () => tabView.delayTestCurrentGroup()
        }] : []
    showAllActions: true
    menuItems: {
        const items = [{
                "label": L10n.tr("settings"),
                "action": () => Sheets.showSheet(page, settingsSheet, {})
            }];
        if (page.tabStyle && model.groupCount > 0)
            items.push({
                "label": L10n.tr("scrollToSelected"),
                "action": () => tabView.scrollToSelected()
            });
        // A custom profile's outbounds are its own: chains serve the others.
        if (model.profileId !== "" && !model.customProfile)
            items.push({
                "label": L10n.tr("proxyChainsTitle"),
                "action": () => Sheets.showSheet(page, chainsSheet, {})
            });
        return items;
    }

    Component {
        id: settingsSheet
        ProxiesSetting {}
    }
    // (The component reads the page by id.)
    // qmllint disable unqualified
    Component {
        id: chainsSheet
        ProxyChainsSheet {
            profileId: model.profileId
        }
    }
    // qmllint enable unqualified

    ProxiesPage {
        id: model
    }
    CellValue {
        id: mode
        cell: "patchClashConfig"
        field: "mode"
    }
    CellValue {
        id: globalAllowed
        cell: "globalModeAllowed"
    }
    CellValue {
        id: oneGroup
        cell: "oneGroup"
    }
    CellValue {
        id: viewMode
        cell: "viewMode"
    }
    Command {
        id: pickMode
        name: "setup.pickMode"
    }
    Command {
        id: testAll
        name: "proxies.delayTestAll"
    }
    Command {
        id: unfoldAll
        name: "proxies.setShownGroupsUnfolded"
    }
    Command {
        id: search
        name: "proxies.search"
    }
    Command {
        id: change
        name: "proxies.changeProxy"
    }
    Command {
        id: refuse
        name: "proxies.refuseSelection"
    }
    Command {
        id: testProxy
        name: "proxies.delayTestProxy"
    }
    Command {
        id: testGroup
        name: "proxies.delayTestGroup"
    }
    Command {
        id: unfoldSet
        name: "proxies.updateUnfoldSet"
    }
    Command {
        id: addToLocal
        name: "proxies.addToLocal"
    }

    // A tap on a member: what its group takes, or the refusal.
    function select(group, proxy) {
        const sent = model.selectionFor(group, proxy);
        if (sent === null || sent === undefined)
            refuse.run();
        else
            change.run([group, sent]);
    }
    // Folding or unfolding a group first brings its header into view.
    function toggle(group) {
        const target = list.headerJump(group);
        if (target !== null && target !== undefined)
            scroller.contentY = target;
        unfoldSet.run([model.toggledUnfoldSet(group)]);
    }

    // The cards of both styles reach the page around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: cardComponent
        ProxyCard {
            select: page.select
            testDelay: (group, proxy) => testProxy.run([group, proxy])
            addToLocal: proxy => addToLocal.run([proxy])
        }
    }
    // qmllint enable unqualified

    NullStatusSwitcher {
        anchors.fill: parent
        loading: false
        isEmpty: model.groupCount === 0
        isSearching: page.frameState.searchShown
        emptyStatus: Component {
            NullStatus {
                label: L10n.tr("nullTip", [L10n.tr("proxies")])
            }
        }

        ProxiesTabView {
            id: tabView
            onGroupTestRequested: name => testGroup.run([name])
            anchors.fill: parent
            visible: page.tabStyle
            pageModel: model
            card: page.tabStyle ? cardComponent : null
            topPadding: (page.FloatingBarScope.barHeight ?? 72) + 4
            bottomPadding: BuildContextExtension.bottomInset(page) + 16
        }

        // One-group mode: the provider's group alone, as a grid.
        Flickable {
            id: oneGroupScroller
            objectName: "proxiesOneGroup"
            visible: oneGroup.value === true
            anchors.fill: parent
            readonly property real barClearance: (page.FloatingBarScope.barHeight ?? 72) + 4
            clip: true
            flickableDirection: Flickable.VerticalFlick
            contentWidth: width
            contentHeight: Math.max(height, barClearance + oneGroupGrid.contentHeight)

            ProxiesGroupList {
                id: oneGroupGrid
                objectName: "proxiesOneGroupGrid"
                y: oneGroupScroller.barClearance
                width: oneGroupScroller.width
                height: contentHeight
                onlyGroup: model.oneGroupName
                page: oneGroup.value === true ? model : null
                measure: Theme.measure
                viewportY: Math.max(0, oneGroupScroller.contentY - oneGroupScroller.barClearance)
                viewportHeight: oneGroupScroller.height
                bottomPadding: BuildContextExtension.bottomInset(page) + 16
                card: oneGroup.value === true ? cardComponent : null
            }
        }

        Flickable {
            id: scroller
            objectName: "proxiesScroll"
            visible: !page.tabStyle && oneGroup.value !== true
            anchors.fill: parent
            clip: true
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            contentWidth: width
            contentHeight: Math.max(height + 1, list.contentHeight)

            ProxiesGroupList {
                id: list
                objectName: "proxiesGroupList"
                width: scroller.width
                height: contentHeight
                page: page.tabStyle || oneGroup.value === true ? null : model
                measure: Theme.measure
                viewportY: scroller.contentY
                viewportHeight: scroller.height
                pinTop: (page.FloatingBarScope.barHeight ?? 72) + 4
                bottomPadding: BuildContextExtension.bottomInset(page) + 16
                viewMode: viewMode.value ?? "desktop"
                // Delegates reach the page around them (6.4 lints them unbound).
                // qmllint disable unqualified
                header: Component {
                    ProxyGroupHeader {
                        toggle: page.toggle
                        test: group => testGroup.run([group])
                    }
                }
                card: cardComponent
                panel: Component {
                    ProxyRowsPanel {}
                }
                // qmllint enable unqualified
            }
        }
    }
}
