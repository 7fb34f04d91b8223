import QtQuick
import Veltrin.Controls

// A list whose rows can be reordered in sort mode: each delegate publishes
// its index (`SortableItem.index: index`), a ListItem delegate then shows
// the drag handle in place of its trailing view while `sorting`, and a drop
// or a keyboard move calls `moved(from, to)` once (`to` is the index the
// row takes after the move). The list holds no data: the owner moves its
// own (ReorderableListModel.move moves its rows through beginMoveRows, so
// the delegates stay). The list scrolls by itself while a dragged row
// reaches past its top or bottom edge.
ListView {
    id: list

    property bool sorting: false
    // The owner's handler, function(from, to); none ignores moves.
    property var moved: null
    readonly property ReorderDrag drag: reorder

    SortModeScope.sorting: sorting
    interactive: !reorder.active
    boundsBehavior: Flickable.StopAtBounds

    ReorderDrag {
        id: reorder
        objectName: "reorderDrag"
        view: list
        count: list.count
        onMoveRequested: (from, to) => {
            const handler = list.moved;
            if (typeof handler === "function")
                handler(from, to);
        }
    }
}
