import QtQuick
import Veltrin.Kit

// The item being dragged in a reorderable list: it grows by up to 2 %
// about its centre as `animation` (the lift, 0 to 1) runs, and tells its
// content that it is dragged (`dragging`, `lift`).
Item {
    property real animation: 0
    readonly property bool dragging: true
    readonly property real lift: Curves.ease(Curves.EaseInOut, animation)

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
    scale: 1 + 0.02 * lift
}
