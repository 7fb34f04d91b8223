import QtQuick
import Veltrin.Kit

// A one-shot entrance driven by `animation` (0 to 1): opaque at 25 % of it,
// rising `distance` pixels to its place along the emphasized decelerate curve.
Item {
    id: enter

    property real animation: 1
    property real distance: 12

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
    opacity: Curves.easeInterval(0, 0.25, Curves.Linear, animation)
    transform: Translate { y: enter.distance * (1 - Curves.ease(Curves.EmphasizedDecelerate, enter.animation)) }
}
