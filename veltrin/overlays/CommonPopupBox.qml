import QtQuick
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Overlays

// Turns a control (its children) into the anchor of a popup. A press on
// the control opens the popup at once (inside a scrollable, after 100 ms,
// so that a drag scrolls instead; a quick tap opens on release) on a popup
// route that morphs out of a snapshot of the control; the control is
// hidden while the popup shows its picture and comes back when the popup
// has closed. The press stays down and slides into the popup: once it has
// moved past the slop its positions go to the popup's menu (the highlight
// follows) and its release picks the row under it; a release without
// moving leaves the popup open for taps. `open()` opens it from code too.
// `enabled: false` (a disabled control) opens nothing on a press. Inside a
// scrollable (found among the ancestors) a move past the slop before the
// delay has run out gives the press up: the list scrolls, nothing opens.
// While the popup is open it follows its anchor (a window resize, a scroll
// of an enclosing list) one frame after each change.
Item {
    id: box

    // The popup's body, normally a CommonPopupMenu, with its properties.
    property Component popup: null
    property var popupProperties: ({})
    property int placement: PopupPlacement.OverAnchorEnd
    // Inside a scrollable (an enclosing Flickable that scrolls; a scaffold's
    // body sits in one that stays inert until its form outgrows the card):
    // the press waits 100 ms for a scroll. Read at each press.
    readonly property bool inScrollable: scrollables().some(p => p.interactive)
    // The colour of the control's own surface (the morph's start colour).
    property color sourceColor: "transparent"
    default property alias target: anchorBox.data

    property var route: null
    readonly property bool isOpen: route !== null
    property bool hidden: false
    property bool capturing: false

    implicitWidth: anchorBox.implicitWidth
    implicitHeight: anchorBox.implicitHeight

    function canOpen() {
        return route === null && !pressArea.carrying && box.enabled;
    }

    function anchorRect() {
        const p = box.mapToItem(null, 0, 0);
        const q = box.mapToItem(null, box.width, box.height);
        return Qt.rect(p.x, p.y, q.x - p.x, q.y - p.y);
    }

    // The enclosing scrollables, nearest first.
    function scrollables() {
        const out = [];
        for (let p = box.parent; p; p = p.parent) {
            if (p.flickableDirection !== undefined)
                out.push(p);
        }
        return out;
    }

    // Followed while a popup is open: the window's size and the enclosing
    // scrollables' offsets.
    property var followed: []
    property bool syncScheduled: false

    function follow(on) {
        const changed = box.scheduleSync;
        for (let i = 0; i < followed.length; ++i) {
            followed[i].contentXChanged.disconnect(changed);
            followed[i].contentYChanged.disconnect(changed);
        }
        followed = on ? scrollables() : [];
        for (let i = 0; i < followed.length; ++i) {
            followed[i].contentXChanged.connect(changed);
            followed[i].contentYChanged.connect(changed);
        }
    }

    // One sync after the next frame: the anchor's rectangle as it is then
    // (kept when the control is not laid out).
    function scheduleSync() {
        const opened = box.route;
        if (!opened || syncScheduled)
            return;
        syncScheduled = true;
        opened.afterFrame(function () {
            box.syncScheduled = false;
            if (box.route !== opened || box.width <= 0 || box.height <= 0)
                return;
            // The route ignores an equal rectangle.
            opened.anchorRect = box.anchorRect();
        });
        if (box.Window.window)
            box.Window.window.update();
    }

    Connections {
        target: box.route ? box.Window.window : null
        function onWidthChanged() {
            box.scheduleSync();
        }
        function onHeightChanged() {
            box.scheduleSync();
        }
    }

    function open() {
        if (route !== null || !popup)
            return;
        const opened = Popups.open(box, popup, popupProperties, anchorRect(), {
            placement: box.placement,
            snapshot: true,
            sourceColor: box.sourceColor
        });
        if (!opened)
            return;
        route = opened;
        follow(true);
        opened.disposed.connect(box.closed);
        // The picture is taken once the route's first frame is out; the
        // control hides as soon as the popup shows it.
        opened.afterFrame(function () {
            if (box.route !== opened || !opened.current)
                return;
            box.capturing = true;
            opened.snapshot = snapshot;
            box.hidden = true;
        });
    }

    function closed() {
        follow(false);
        box.syncScheduled = false;
        box.hidden = false;
        box.capturing = false;
        box.route = null;
    }

    Component.onDestruction: {
        if (route)
            route.disposed.disconnect(box.closed);
    }

    Item {
        id: anchorBox
        anchors.fill: parent
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }

    // The control's one-shot picture while a popup shows it.
    ShaderEffectSource {
        id: snapshot
        width: 0
        height: 0
        live: false
        sourceItem: box.capturing ? anchorBox : null
        hideSource: box.hidden
    }

    MouseArea {
        id: pressArea
        objectName: "popupBoxPressArea"
        anchors.fill: parent
        // The control inside is what a screen reader meets and presses.
        Accessible.ignored: true
        enabled: box.enabled
        preventStealing: carrying
        property bool carrying: false
        property bool dragged: false
        // The press moved past the slop before the delay ran out: given up.
        property bool gaveUp: false
        property point down: Qt.point(0, 0)

        function scenePoint(mouse) {
            return pressArea.mapToItem(null, mouse.x, mouse.y);
        }
        function startCarrying() {
            carrying = true;
            box.open();
        }

        Controller {
            id: delay
            duration: 100
            onCompleted: {
                if (!pressArea.gaveUp && pressArea.pressed)
                    pressArea.startCarrying();
            }
        }

        onPressed: mouse => {
            if (!box.canOpen() || mouse.button !== Qt.LeftButton) {
                mouse.accepted = false;
                return;
            }
            down = scenePoint(mouse);
            dragged = false;
            gaveUp = false;
            if (box.inScrollable) {
                delay.value = 0;
                delay.forward();
            } else {
                startCarrying();
            }
        }
        onPositionChanged: mouse => {
            const p = scenePoint(mouse);
            if (delay.running && Math.hypot(p.x - down.x, p.y - down.y) > 1) {
                // A scroll: the list takes the drag, nothing opens.
                delay.stop();
                gaveUp = true;
            }
            if (!carrying)
                return;
            if (!dragged && Math.hypot(p.x - down.x, p.y - down.y) > 1)
                dragged = true;
            if (dragged && box.route)
                box.route.slideCarried(p);
        }
        onReleased: mouse => {
            if (delay.running) {
                delay.stop();
                startCarrying();
            }
            gaveUp = false;
            const p = scenePoint(mouse);
            const wasDragged = dragged;
            carrying = false;
            dragged = false;
            if (wasDragged && box.route)
                box.route.releaseCarried(p);
        }
        onCanceled: {
            delay.stop();
            gaveUp = false;
            const wasCarrying = carrying;
            carrying = false;
            dragged = false;
            if (wasCarrying && box.route)
                box.route.cancelCarried();
        }
    }
}
