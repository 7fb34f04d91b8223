import QtQuick
import Veltrin.Shell
import Veltrin.Kit

// The home pages: one per destination in a row of slots the user cannot
// scroll; only requests move it. On the desktop layout a request jumps; on
// the mobile one it slides (300 ms, ease-out) or cross-fades in place
// (220 ms, ease-in-out) across exactly one slot: a page further away is
// first swapped into the slot beside the current one, so the pages in
// between are never built or drawn.
//
// Every destination's page is made once and kept (its state stays while
// another is shown); only the shown page is active, takes focus and runs
// its motion. On the desktop layout each page carries a navigator of its
// own, so sub-pages open inside the page area; one switched to the mobile
// layout keeps its navigator until its sub-pages are closed.
Item {
    id: pager

    // The labels of the current destinations, in order.
    property var labels: []
    // The index of the shown label among them.
    property int targetIndex: 0
    property bool mobile: false
    property bool fade: false
    // A page component per label; a label without one gets a placeholder.
    property var pageComponents: ({})

    // The row's position in slots, and the pages by slot while a far move
    // runs (none: slot i shows page i).
    property real position: 0
    property var slotMap: null
    property int requests: 0
    property string lastLabels: ""
    property int lastTarget: -1
    readonly property bool moving: move.running
    // The pages' own navigators by label (desktop layout).
    property var navigators: ({})

    // The navigator of the shown page, or none.
    function shownNavigator() {
        const label = labels[targetIndex];
        return label !== undefined && navigators[label] ? navigators[label] : null;
    }

    // Every destination there can be, so that a page keeps its item when
    // the current list changes.
    readonly property var allLabels: ["dashboard", "proxies", "profiles", "connections", "dns", "resources", "logs", "tools"]

    clip: true

    function slotOfPage(page) {
        return slotMap ? slotMap.indexOf(page) : page;
    }
    function toPage(a, jump) {
        if (a < 0 || a >= labels.length)
            return;
        const n = ++requests;
        let c = Math.round(position);
        if (slotMap)
            c = slotMap[Math.max(0, Math.min(slotMap.length - 1, c))];
        move.stop();
        if (slotMap) {
            slotMap = null;
            position = c;
        }
        if (!mobile || jump) {
            position = a;
            return;
        }
        if (Math.abs(a - c) > 1) {
            const d = c < a ? a - 1 : a + 1;
            const map = [];
            for (let i = 0; i < labels.length; ++i)
                map.push(i);
            map[c] = d;
            map[d] = c;
            slotMap = map;
            position = d;
        }
        move.request = n;
        move.to = a;
        move.duration = fade ? 220 : 300;
        move.easing.bezierCurve = fade ? [0.42, 0, 0.58, 1, 1, 1] : [0, 0, 0.58, 1, 1, 1];
        move.start();
    }
    function sync() {
        const key = labels.join(",");
        if (key !== lastLabels) {
            lastLabels = key;
            lastTarget = targetIndex;
            move.stop();
            slotMap = null;
            position = Math.max(0, targetIndex);
            return;
        }
        if (targetIndex !== lastTarget) {
            lastTarget = targetIndex;
            toPage(targetIndex, false);
        }
    }

    onLabelsChanged: syncLater.restart()
    onTargetIndexChanged: syncLater.restart()
    Component.onCompleted: sync()

    // Once both the labels and the index of one change have arrived.
    Timer {
        id: syncLater
        interval: 0
        onTriggered: pager.sync()
    }

    NumberAnimation {
        id: move
        property int request: 0
        target: pager
        property: "position"
        easing.type: Easing.Bezier
        onFinished: if (pager.requests === request && pager.slotMap) pager.slotMap = null
    }

    Repeater {
        model: pager.allLabels.map(label => ({
                    label: label,
                    pager: pager
                }))

        delegate: Item {
            id: slot

            required property var modelData
            readonly property string label: modelData.label
            readonly property var owner: modelData.pager
            readonly property int pageIndex: owner.labels.indexOf(label)
            readonly property int slotIndex: pageIndex < 0 ? -1 : owner.slotOfPage(pageIndex)
            readonly property real delta: slotIndex < 0 ? 2 : Math.max(-1, Math.min(1, slotIndex - owner.position))
            readonly property bool isShown: pageIndex >= 0 && pageIndex === owner.targetIndex
            readonly property bool mobile: owner.mobile
            // Whether the page sits in a navigator of its own: first on the
            // desktop layout, then only by the rules below (a binding would
            // drop the navigator, open sub-pages and all, the moment the
            // layout turns mobile).
            property bool nested: false
            // Made when it first comes into view, then kept: a page never
            // shown costs neither the start nor memory.
            property bool made: false
            readonly property bool inView: visible || isShown
            readonly property PageNavigator navigator: navigatorLoader.item as PageNavigator
            // Where the page stands inside its navigator: the first page,
            // never the route on top (a sheet's or a sub-page's content).
            readonly property Item navigatorPage: navigator ? navigator.holder : null

            objectName: "page_" + label
            width: owner.width
            height: owner.height
            x: owner.fade ? 0 : (slotIndex - owner.position) * owner.width
            opacity: owner.fade ? 1 - Math.abs(delta) : 1
            visible: slotIndex >= 0 && Math.abs(delta) < 1
            // Focus and input only on the shown page.
            enabled: isShown
            KeepScope.key: label
            KeepScope.shown: isShown

            onInViewChanged: if (inView) made = true
            Component.onCompleted: {
                nested = !mobile;
                if (inView)
                    made = true;
            }
            onMobileChanged: {
                if (!mobile)
                    nested = true;
                else if (!(nested && navigator && navigator.depth > 1))
                    nested = false;
            }
            // On the mobile layout the navigator goes once the last sub-page
            // has closed and its closing transition has finished.
            Connections {
                target: slot.navigator
                function onRoutesChanged() {
                    if (slot.mobile && slot.navigator && slot.navigator.count <= 1)
                        slot.nested = false;
                }
            }
            // The page moves into the navigator's first page, and back out
            // when the navigator goes; it is never made again.
            onNavigatorPageChanged: focusScope.parent = navigatorPage ? navigatorPage : slot
            onNavigatorChanged: {
                const next = Object.assign({}, owner.navigators);
                next[label] = navigator;
                owner.navigators = next;
            }
            onNestedChanged: if (!nested) focusScope.parent = slot

            PageFocusScope {
                id: focusScope
                width: parent ? parent.width : 0
                height: parent ? parent.height : 0

                Loader {
                    id: content
                    anchors.fill: parent
                    active: slot.made
                    // Read once the page is made: an entry may load its
                    // screen's types when read.
                    sourceComponent: slot.made ? slot.owner.pageComponents[slot.label] || placeholderPage : null
                    // A page that opens other destinations (the settings
                    // hub) is handed the page table: its module cannot
                    // import the shell's.
                    onLoaded: {
                        if ("pages" in item)
                            item.pages = Qt.binding(() => slot.owner.pageComponents);
                    }
                }
                Binding {
                    target: content.item
                    property: "title"
                    value: ShellPages.labelText(slot.label)
                    when: content.item !== null && content.sourceComponent === placeholderPage
                }
            }

            Component {
                id: placeholderPage
                PlaceholderPage {}
            }
            Loader {
                id: navigatorLoader
                anchors.fill: parent
                active: slot.nested && slot.made
                source: "PageNavigator.qml"
                onLoaded: item.objectName = slot.label + "_navigator"
            }
        }
    }
}
