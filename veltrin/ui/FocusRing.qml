import QtQuick
import Veltrin.Ui

// The keyboard focus ring of buttons and cards: while focus is anywhere in
// its subtree, a 2 px ring in the theme's primary colour over the content,
// inside the edge, or standing off it (centre line 2 px outside, covering
// 1 to 3 px outside). Put the content inside it and size the ring to it:
//   FocusRing { width: b.width; height: b.height; radius: 16; SomeButton { id: b } }
Item {
    id: root

    property bool standsOff: false
    property real radius: 0
    property color color: Theme.components.focusRingColor
    readonly property alias focusInside: watch.inside

    FocusWatch {
        id: watch
        target: root
    }

    SuperellipseShape {
        anchors.fill: parent
        // Over the content, whatever comes after it.
        z: 1000000
        visible: watch.inside
        radius: root.radius
        color: "transparent"
        borderColor: root.color
        borderWidth: Theme.components.focusRingWidth
        borderAlign: root.standsOff ? 2 : -1
    }
}
