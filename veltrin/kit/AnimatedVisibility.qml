import QtQuick
import Veltrin.Kit

// Shows and hides a bar (the desktop sidebar, the mobile bottom navigation)
// with one curved value (standard decelerate in, standard accelerate
// flipped out, 300 ms) driving its size along the motion's axis, a slide
// from the motion's start offset and a fade. While hiding the bar keeps its
// last content, takes no input or focus and leaves the accessibility tree;
// once hidden its content is dropped.
Item {
    id: box

    enum VisibilityMotion {
        // Vertical; anchored at the top; slides down by its height.
        BottomNavigation,
        // Horizontal; anchored at the end; slides towards the start.
        Sidebar
    }

    property bool shown: true
    property int motion: AnimatedVisibility.Sidebar
    property Component sourceComponent
    readonly property Item content: loader.item as Item
    readonly property alias controller: controller
    property Component presented: null
    property bool included: shown
    readonly property real t: Math.max(0, controller.curvedValue)
    readonly property bool horizontal: motion === AnimatedVisibility.Sidebar

    implicitWidth: content ? content.implicitWidth * (horizontal ? t : 1) : 0
    implicitHeight: content ? content.implicitHeight * (horizontal ? 1 : t) : 0
    clip: controller.running
    enabled: shown
    Accessible.ignored: !shown

    Loader {
        id: loader
        active: box.included
        sourceComponent: box.presented
        // The end (right in left-to-right) of a sidebar, the top of a bottom bar.
        x: box.horizontal ? box.width - width - width * (1 - box.t) : 0
        y: box.horizontal ? 0 : height * (1 - box.t)
        opacity: box.t
    }

    Controller {
        id: controller
        duration: 300
        curve: Curves.StandardDecelerate
        reverseCurve: Curves.StandardAccelerate
        flipReverse: true
        onDismissed: if (!box.shown) box.included = false
    }

    onSourceComponentChanged: if (shown) presented = sourceComponent
    onShownChanged: {
        if (shown) {
            presented = sourceComponent;
            included = true;
            controller.forward();
        } else if (controller.value === 0) {
            included = false;
        } else {
            controller.reverse();
        }
    }
    Component.onCompleted: {
        presented = sourceComponent;
        included = shown;
        controller.value = shown ? 1 : 0;
    }
}
