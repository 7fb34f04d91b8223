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
    readonly property bool fading: snapshot.visible
    property bool capturing: false
    property size capturedSize: Qt.size(0, 0)

    Item {
        id: holder
        anchors.fill: parent
    }

    ShaderEffectSource {
        id: snapshot
        anchors.fill: parent
        sourceItem: holder
        live: false
        visible: false
    }

    NumberAnimation {
        id: fade
        target: snapshot
        property: "opacity"
        from: 1
        to: 0
        duration: root.duration
        onFinished: snapshot.visible = false
    }

    Connections {
        target: Theme
        function onAboutToChange() {
            const window = root.Window.window;
            if (!window || root.width <= 0 || root.height <= 0)
                return;
            root.capturing = true;
            snapshot.scheduleUpdate();
            Theme.deferUntilFrame(window);
        }
        function onChanged() {
            if (!root.capturing)
                return;
            root.capturing = false;
            root.capturedSize = Qt.size(root.width, root.height);
            snapshot.opacity = 1;
            snapshot.visible = true;
            fade.restart();
        }
    }

    // A resize during the fade shows the new look at once.
    onWidthChanged: if (snapshot.visible && root.width !== root.capturedSize.width) snapshot.visible = false
    onHeightChanged: if (snapshot.visible && root.height !== root.capturedSize.height) snapshot.visible = false
}
