import QtQuick
import Veltrin.Ui
import Veltrin.Bind
import Veltrin.Views.Proxies

// The tab style's body: the group tabs, and below them a pager with one
// grid of cards per group. The pager and the profile's current group stay
// in step both ways: moving the pager (a swipe past half-way, a tap on a
// tab, a pick from the tabs' list) stores the group it shows, and a
// current group stored elsewhere moves the pager there at once. A new list
// of groups starts on the stored group, else on the first, which then
// becomes the stored one.
Item {
    id: view

    required property ProxiesPage pageModel
    property Component card: null
    // A group's delays asked to be tested (the page runs its command).
    signal groupTestRequested(string name)
    property real topPadding: 0
    property real bottomPadding: 16
    readonly property var names: pageModel.groupNames
    // The page the pager shows (its delegate sets it).
    property var currentPage: null

    objectName: "proxiesTabView"

    // The pager moves to `index`, animated unless `now`.
    function show(index, now) {
        if (index < 0 || index >= pager.count)
            return;
        if (now)
            pager.positionViewAtIndex(index, ListView.Beginning);
        pager.currentIndex = index;
    }
    // Tests the shown tab's group (nothing without one; the action refuses
    // a group already under test).
    function delayTestCurrentGroup() {
        const name = view.pageModel.currentGroupName;
        if (view.names.indexOf(name) >= 0)
            view.groupTestRequested(name);
    }
    // The pick of the shown group brought into view (the page's menu).
    function scrollToSelected() {
        if (currentPage)
            currentPage.scrollToSelected();
    }

    Command {
        id: storeCurrent
        name: "proxies.updateCurrentGroupName"
    }
    Connections {
        target: view.pageModel
        function onTabIndexChanged() {
            if (pager.currentIndex !== view.pageModel.tabIndex)
                view.show(view.pageModel.tabIndex, true);
        }
        function onTabsReplaced() {
            replaced.restart();
        }
    }
    // The new pages come with the names: the pager is placed once they are
    // in, and the group it shows becomes the stored one.
    Timer {
        id: replaced
        interval: 0
        onTriggered: {
            view.show(view.pageModel.tabIndex, true);
            const name = view.names[view.pageModel.tabIndex];
            if (name !== undefined)
                storeCurrent.run([name]);
        }
    }

    GroupTabs {
        id: tabs
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: view.topPadding
        names: view.names
        currentIndex: pager.currentIndex
        position: pager.width > 0 ? pager.contentX / pager.width : 0
        moving: pager.dragging || pager.flicking
        select: index => view.show(index, false)
    }

    ListView {
        id: pager
        objectName: "proxiesPager"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: tabs.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 300
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: view.names
        Component.onCompleted: view.show(view.pageModel.tabIndex, true)
        onCurrentIndexChanged: {
            if (currentIndex < 0 || currentIndex >= view.names.length)
                return;
            if (view.pageModel.tabIndex !== currentIndex) {
                view.pageModel.tabIndex = currentIndex;
                storeCurrent.run([view.names[currentIndex]]);
            }
        }
        // qmllint disable unqualified
        delegate: Flickable {
            id: groupPage
            required property string modelData
            objectName: "proxiesTabPage"
            width: pager.width
            height: pager.height
            clip: true
            flickableDirection: Flickable.VerticalFlick
            contentWidth: width
            contentHeight: Math.max(height, grid.contentHeight)

            ListView.onIsCurrentItemChanged: {
                if (ListView.isCurrentItem)
                    view.currentPage = groupPage;
            }
            Component.onDestruction: {
                if (view.currentPage === groupPage)
                    view.currentPage = null;
            }
            function scrollToSelected() {
                const target = grid.selectedRowJump();
                if (target === null || target === undefined)
                    return;
                scroll.to = target;
                scroll.restart();
            }
            NumberAnimation {
                id: scroll
                target: groupPage
                property: "contentY"
                duration: 300
                easing.type: Easing.OutCubic
            }

            ProxiesGroupList {
                id: grid
                objectName: "proxiesTabGrid"
                width: groupPage.width
                height: contentHeight
                onlyGroup: groupPage.modelData
                page: view.pageModel
                measure: Theme.measure
                viewportY: groupPage.contentY
                viewportHeight: groupPage.height
                bottomPadding: view.bottomPadding
                card: view.card
            }
        }
        // qmllint enable unqualified
    }
}
