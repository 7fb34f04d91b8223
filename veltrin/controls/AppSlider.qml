import QtQuick
import Veltrin.Ui

// The application's own slider, drawn in the theme's slider look
// (SliderStyle): a track of `trackHeight`, the active part up to a narrow
// thumb with a gap on each side, a dot per stop, and while it is dragged a
// value label above the thumb. Controlled: it shows `value` as given (or
// the drag's value) and reports `moved(value)` while the pointer drags and
// `moveEnded(value)` once at the end of the gesture; an arrow key is a
// gesture of one step. Disabled while `enabled` is false (shown, not
// movable).
Item {
    id: slider

    required property string name
    property real from: 0
    property real to: 1
    property real value: 0
    // Stops between `from` and `to` (0: continuous).
    property int divisions: 0
    // The text of a value (its label above the thumb, the screen reader's
    // value).
    property var labelOf: null
    property alias trackHeight: look.trackHeight
    readonly property bool dragging: area.pressed
    readonly property bool hovered: area.containsMouse
    readonly property int controlState: !enabled ? SliderStyle.Disabled : dragging ? SliderStyle.Dragged : hovered
                                            ? SliderStyle.Hovered : activeFocus ? SliderStyle.Focused
                                                                                : SliderStyle.Idle
    readonly property bool mirrored: LayoutMirroring.enabled
    readonly property real span: to - from
    readonly property real position: span > 0 ? Math.max(0, Math.min(1, (value - from) / span)) : 0
    readonly property size thumbSize: (look.thumbColor, look.thumbSize(controlState))
    readonly property real gap: 6
    readonly property real travel: Math.max(0, width - thumbSize.width)
    readonly property real thumbX: (mirrored ? 1 - position : position) * travel

    signal moved(real value)
    signal moveEnded(real value)

    function valueText(v) {
        const text = slider.labelOf;
        return typeof text === "function" ? text(v) : String(v);
    }
    // The value at a point of the pointer, snapped to a stop.
    function valueAt(x) {
        if (travel <= 0)
            return from;
        let p = Math.max(0, Math.min(1, (x - thumbSize.width / 2) / travel));
        if (mirrored)
            p = 1 - p;
        return snap(from + p * span);
    }
    function snap(v) {
        const bounded = Math.max(Math.min(from, to), Math.min(Math.max(from, to), v));
        if (divisions <= 0)
            return bounded;
        const step = span / divisions;
        return from + Math.round((bounded - from) / step) * step;
    }
    function stepBy(steps) {
        if (!enabled)
            return;
        const step = divisions > 0 ? span / divisions : span / 100;
        const next = snap(value + steps * step);
        if (next === value)
            return;
        moved(next);
        moveEnded(next);
    }

    implicitWidth: 200
    implicitHeight: 44
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Slider
    Accessible.name: name
    Accessible.description: slider.valueText(slider.value)
    Accessible.onIncreaseAction: stepBy(1)
    Accessible.onDecreaseAction: stepBy(-1)
    Keys.onRightPressed: stepBy(mirrored ? -1 : 1)
    Keys.onLeftPressed: stepBy(mirrored ? 1 : -1)
    Keys.onUpPressed: stepBy(1)
    Keys.onDownPressed: stepBy(-1)

    SliderStyle {
        id: look
        trackHeight: 16
    }

    // The inactive track after the thumb and the active one before it,
    // each ending a gap short of the thumb.
    Rectangle {
        id: activeTrack
        readonly property real length: Math.max(0, slider.mirrored ? slider.width - slider.thumbX - slider.thumbSize.width - slider.gap
                                                                   : slider.thumbX - slider.gap)
        x: slider.mirrored ? slider.width - length : 0
        width: length
        height: look.trackHeight
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        visible: length > 0
        color: slider.enabled ? look.thumbColor : look.disabledThumbColor
    }
    Rectangle {
        id: inactiveTrack
        readonly property real length: Math.max(0, slider.mirrored ? slider.thumbX - slider.gap
                                                                   : slider.width - slider.thumbX - slider.thumbSize.width - slider.gap)
        x: slider.mirrored ? 0 : slider.width - length
        width: length
        height: look.trackHeight
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        visible: length > 0
        color: slider.enabled ? look.inactiveTrackColor : look.disabledInactiveTrackColor
    }
    // A dot per stop, on the track, none under the thumb and its gaps.
    // Delegates reach the slider around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Repeater {
        model: slider.divisions > 0 ? slider.divisions + 1 : 0
        delegate: Rectangle {
            required property int index
            readonly property real at: (slider.mirrored ? 1 - index / slider.divisions : index / slider.divisions)
                                       * slider.travel + slider.thumbSize.width / 2
            readonly property bool active: slider.mirrored ? at > slider.thumbX : at < slider.thumbX
            width: 4
            height: 4
            radius: 2
            x: Math.max(look.trackHeight / 2 - 2, Math.min(slider.width - look.trackHeight / 2 - 2, at - 2))
            anchors.verticalCenter: parent.verticalCenter
            visible: Math.abs(at - (slider.thumbX + slider.thumbSize.width / 2)) > slider.thumbSize.width / 2 + slider.gap
            color: slider.enabled ? (active ? look.activeTickMarkColor : look.inactiveTickMarkColor)
                                  : (active ? look.disabledActiveTickMarkColor : look.disabledInactiveTickMarkColor)
        }
    }
    // qmllint enable unqualified
    Rectangle {
        id: thumb
        objectName: "sliderThumb"
        x: slider.thumbX
        width: slider.thumbSize.width
        height: slider.thumbSize.height
        radius: width / 2
        anchors.verticalCenter: parent.verticalCenter
        color: slider.enabled ? look.thumbColor : look.disabledThumbColor
        // The state's veil around the thumb.
        Rectangle {
            anchors.centerIn: parent
            width: 16 + parent.width
            height: parent.height
            radius: width / 2
            z: -1
            visible: color.a > 0
            color: (look.thumbColor, look.overlayColor(slider.controlState))
        }
    }
    // The value above the thumb while it is dragged.
    Rectangle {
        id: indicator
        objectName: "sliderValueIndicator"
        visible: slider.dragging
        width: label.implicitWidth + 32
        height: 44
        radius: height / 2
        color: look.valueIndicatorColor
        x: thumb.x + thumb.width / 2 - width / 2
        y: thumb.y - height - 4
        Text {
            id: label
            anchors.centerIn: parent
            text: slider.valueText(slider.value)
            font: look.valueIndicatorFont
            color: look.valueIndicatorTextColor
            Accessible.ignored: true
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        enabled: slider.enabled
        cursorShape: Qt.PointingHandCursor
        property real last: NaN
        function follow(x) {
            const next = slider.valueAt(x);
            if (next !== last) {
                last = next;
                slider.moved(next);
            }
        }
        onPressed: mouse => {
            slider.forceActiveFocus(Qt.MouseFocusReason);
            last = NaN;
            follow(mouse.x);
        }
        onPositionChanged: mouse => {
            if (pressed)
                follow(mouse.x);
        }
        onReleased: mouse => {
            follow(mouse.x);
            slider.moveEnded(last);
            last = NaN;
        }
        onCanceled: {
            if (!isNaN(last))
                slider.moveEnded(last);
            last = NaN;
        }
    }
}
