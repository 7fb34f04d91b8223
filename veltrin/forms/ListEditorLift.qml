import QtQuick
import Veltrin.Controls

// Over a list editor page's row (all but its end, where the row's own
// controls stand): a tap runs the row, a long press lifts it while the
// page is not searching and the pointer drags it until released.
MouseArea {
    id: lift

    required property ListItem row
    property ReorderDrag drag: null
    property bool movable: true
    // The width left at the row's end for its own controls.
    property real endInset: 56
    property bool dragging: false

    anchors.fill: parent
    anchors.rightMargin: endInset
    preventStealing: dragging
    Accessible.ignored: true
    onClicked: lift.row.activate()
    onPressAndHold: mouse => {
        if (!lift.movable || lift.drag === null)
            return;
        lift.drag.begin(lift.row.SortableItem.index, lift.row, mapToItem(null, mouse.x, mouse.y));
        lift.dragging = lift.drag.active;
    }
    onPositionChanged: mouse => {
        if (lift.dragging)
            lift.drag.update(mapToItem(null, mouse.x, mouse.y));
    }
    onReleased: {
        if (lift.dragging)
            lift.drag.finish();
        lift.dragging = false;
    }
    onCanceled: {
        if (lift.dragging)
            lift.drag.cancel();
        lift.dragging = false;
    }
}
