import QtQuick
import Veltrin.Ui

// Cross-fades its content from a picture of the old look to the live new
// look when the theme changes: the snapshot (one texture of the content,
// captured in the last frame drawn with the old theme) lies over the
// content and fades out, so each pixel is new x (1 - a) + old x a.
Item {
    id: root

    default property alias content: holder.data
    property int duration: Theme.crossFadeDuration
    // Whether a fade is showing (tests read it).
    readonly property bool fading: snapshot.shown
    property bool capturing: false
    property size capturedSize: Qt.size(0, 0)

    // The snapshot lies inside what it captures: a change during a fade
    // captures the blended frame (content and the fading snapshot), so the
    // next fade starts from what was on screen. `recursive` lets the
    // capture read the snapshot's previous texture.
    Item {
        id: stack
        anchors.fill: parent

        Item {
            id: holder
            anchors.fill: parent
        }

        // The renderer updates no texture of an invisible or fully
        // transparent source: while capturing, an idle snapshot is drawn at
        // an opacity too small to see (the capture would otherwise wait
        // until it shows, and then hold the new look).
        ShaderEffectSource {
            id: snapshot
            property bool shown: false
            anchors.fill: parent
            sourceItem: stack
            recursive: true
            live: false
            opacity: 0
        }
    }

    NumberAnimation {
        id: fade
        target: snapshot
        property: "opacity"
        from: 1
        to: 0
        duration: root.duration
        onFinished: snapshot.shown = false
    }

    Connections {
        target: Theme
        function onAboutToChange() {
            const window = root.Window.window;
            if (!window || root.width <= 0 || root.height <= 0)
                return;
            root.capturing = true;
            if (!snapshot.shown)
                snapshot.opacity = 0.004;
            snapshot.scheduleUpdate();
            Theme.deferUntilFrame(window);
        }
        function onChanged() {
            if (!root.capturing)
                return;
            snapshot.opacity = 1;
            root.capturing = false;
            root.capturedSize = Qt.size(root.width, root.height);
            snapshot.shown = true;
            fade.restart();
        }
    }

    // A resize during the fade shows the new look at once.
    function hideSnapshot() {
        fade.stop();
        snapshot.opacity = 0;
        snapshot.shown = false;
    }
    onWidthChanged: if (snapshot.shown && root.width !== root.capturedSize.width) hideSnapshot()
    onHeightChanged: if (snapshot.shown && root.height !== root.capturedSize.height) hideSnapshot()
}
