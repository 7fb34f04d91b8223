import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Views.Dashboard

// The status card's round start toggle: a circle that morphs into the
// nine-sided cookie (turning 40 degrees on the way) and a play triangle
// that becomes pause bars while the proxy runs, both on the clock over
// 450 ms (ease-out-back forwards, ease-in-cubic back). Its label is its
// tooltip and its accessible name: "Start", "Stop", or "Suspended…" with
// the network-off glyph while the run is suspended. Disabled without a
// profile: no tap, no hover, the inset fill.
Item {
    id: toggle

    property real diameter: 88
    property bool running: false
    property bool suspended: false
    property var toggled: null
    readonly property string label: suspended ? L10n.tr("suspended") : running ? L10n.tr("stop") : L10n.tr("start")
    readonly property real progress: motion.curvedValue
    readonly property bool moving: motion.running
    readonly property color iconColor: enabled ? Theme.onPrimary : Theme.onSurfaceVariant
    readonly property real overlay: !enabled ? 0 : activeFocus ? 0.10 : area.containsMouse ? 0.08 : 0
    readonly property color fill: {
        const base = enabled ? Theme.primary : DashboardStyle.inset;
        return Qt.tint(base, Qt.rgba(iconColor.r, iconColor.g, iconColor.b, overlay));
    }

    function activate() {
        if (!enabled || typeof toggled !== "function")
            return;
        const call = toggled;
        call();
    }

    objectName: "startToggle"
    width: diameter
    height: diameter
    activeFocusOnTab: enabled

    Accessible.role: Accessible.Button
    Accessible.name: toggle.label
    Accessible.onPressAction: toggle.activate()
    Accessible.ignored: !visible
    Keys.onSpacePressed: toggle.activate()
    Keys.onReturnPressed: toggle.activate()

    onRunningChanged: {
        if (running)
            motion.forward();
        else
            motion.reverse();
    }
    Component.onCompleted: motion.value = running ? 1 : 0

    Controller {
        id: motion
        duration: 450
        curve: Curves.EaseOutBack
        reverseCurve: Curves.EaseInCubic
    }

    ShapeBadge {
        objectName: "startShape"
        anchors.fill: parent
        size: toggle.diameter
        morphTo: "cookie9"
        morph: toggle.progress
        shapeRotation: toggle.progress * 2 * Math.PI / 9
        color: toggle.fill
        borderColor: Theme.primary
        borderWidth: toggle.activeFocus && FocusMovedByKey.moved ? 2 : 0
        borderAlign: 1
    }
    GlyphIcon {
        anchors.centerIn: parent
        glyph: toggle.suspended ? "block" : Glyphs.playPause(toggle.progress)
        size: toggle.diameter * 0.34
        fill: 1
        color: toggle.iconColor
    }
    MouseArea {
        id: area
        objectName: "startToggleArea"
        anchors.fill: parent
        enabled: toggle.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: toggle.activate()
    }
}
