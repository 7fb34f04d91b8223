import QtQuick
import Veltrin.Kit

// A one-shot entrance driven by `animation` (0 to 1): fully opaque at 30 %
// of it, scaled from 0.7 along the legacy decelerate curve about the centre.
Item {
    property real animation: 1

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
    opacity: Curves.easeInterval(0, 0.3, Curves.Linear, animation)
    scale: 0.7 + 0.3 * Curves.ease(Curves.LegacyDecelerate, animation)
}
