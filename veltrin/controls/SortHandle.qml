import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls

// The drag handle of a row in a reorderable list (the row publishes
// SortableItem.index; the list's ReorderDrag is found from it). A pointer
// pressed on the handle drags the row from its first movement, with no
// long press, whatever the pointer. With the keyboard: Space, Select or
// Enter lifts the row (and drops it again), Arrow Up and Down move it by
// one while lifted, Escape drops it; the lift survives the move, so
// repeated arrows keep moving the same row.
Item {
    id: handle

    readonly property int index: SortableItem.index
    readonly property ReorderDrag list: SortableItem.list
    readonly property Item row: SortableItem.row
    property bool lifted: false
    readonly property bool dragging: list !== null && list.active && list.fromIndex === index && area.moving

    implicitWidth: 48
    implicitHeight: 48
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: UiLocalizations.sort
    Accessible.onPressAction: lifted = !lifted
    Accessible.ignored: !visible

    onActiveFocusChanged: {
        if (!activeFocus)
            lifted = false;
    }

    function moveBy(step) {
        if (list === null)
            return;
        list.requestMove(index, index + step);
    }

    // After a keyboard move the owner has moved its data and the row stands
    // at its new index: keep it in view at the end it moved towards.
    property int shownIndex: index
    onIndexChanged: {
        const grew = index > shownIndex;
        shownIndex = index;
        if (activeFocus && list !== null)
            Qt.callLater(list.reveal, index, grew);
    }

    Keys.onPressed: event => {
        const activation = event.key === Qt.Key_Space || event.key === Qt.Key_Select || event.key === Qt.Key_Return || event.key === Qt.Key_Enter;
        if (activation) {
            if (!event.isAutoRepeat)
                lifted = !lifted;
            event.accepted = true;
            return;
        }
        if (!lifted) {
            event.accepted = false;
            return;
        }
        switch (event.key) {
        case Qt.Key_Escape:
            lifted = false;
            event.accepted = true;
            break;
        case Qt.Key_Up:
            moveBy(-1);
            event.accepted = true;
            break;
        case Qt.Key_Down:
            moveBy(1);
            event.accepted = true;
            break;
        case Qt.Key_Left:
        case Qt.Key_Right:
            event.accepted = true;
            break;
        default:
            event.accepted = false;
        }
    }
    // Releases of the activation keys are the handle's too.
    Keys.onReleased: event => {
        const activation = event.key === Qt.Key_Space || event.key === Qt.Key_Select || event.key === Qt.Key_Return || event.key === Qt.Key_Enter;
        event.accepted = activation;
    }

    SuperellipseShape {
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: 20
        color: Theme.withOpacity(Theme.onSurface, handle.lifted ? 0.16 : handle.activeFocus ? 0.12 : 0)
        Behavior on color {
            ColorAnimation {
                duration: Motion.reduced ? 0 : 200
            }
        }
    }

    GlyphIcon {
        anchors.centerIn: parent
        glyph: "dragHandle"
        color: handle.lifted ? Theme.primary : Theme.onSurfaceVariant
    }

    MouseArea {
        id: area
        objectName: "sortHandleArea"
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        cursorShape: moving ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        property bool moving: false
        property point pressPoint
        onPressed: mouse => {
            pressPoint = mapToItem(null, mouse.x, mouse.y);
            moving = false;
        }
        onPositionChanged: mouse => {
            const list = handle.list;
            if (!pressed || list === null || handle.row === null)
                return;
            const scene = mapToItem(null, mouse.x, mouse.y);
            if (!moving) {
                if (scene.x === pressPoint.x && scene.y === pressPoint.y)
                    return;
                moving = true;
                list.begin(handle.index, handle.row, pressPoint);
            }
            list.update(scene);
        }
        onReleased: {
            if (moving && handle.list !== null)
                handle.list.finish();
            moving = false;
        }
        onCanceled: {
            if (moving && handle.list !== null)
                handle.list.cancel();
            moving = false;
        }
    }
}
