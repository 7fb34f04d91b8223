import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// A slider over a gradient track (up to seven colours, spread evenly): a
// pill 20 high whose gradient runs over the thumb's travel, outlined in the
// outline-variant colour; the thumb in `thumbColor`, growing while held.
// A press moves the thumb at once; `moved(value)` on every change.
Item {
    id: slider

    required property string name
    property real value: 0
    property real max: 1
    property color thumbColor
    property var colors: []
    property string valueText

    signal moved(real value)

    readonly property real thumbRadius: 14
    readonly property real travel: Math.max(0, width - 2 * thumbRadius)
    function colorAt(i) {
        const n = colors.length;
        return n === 0 ? "transparent" : colors[Math.min(i, n - 1)];
    }
    function stopAt(i) {
        const n = colors.length;
        // The gradient lies over the travel only; its end colours continue
        // into the pill's round ends.
        const t = n > 1 ? Math.min(i, n - 1) / (n - 1) : 0;
        return width > 0 ? (thumbRadius + t * travel) / width : t;
    }
    function valueAt(x) {
        return travel > 0 ? Math.max(0, Math.min(1, (x - thumbRadius) / travel)) * max : 0;
    }
    function stepBy(steps) {
        moved(Math.max(0, Math.min(max, value + steps * max / 100)));
    }

    implicitHeight: 32
    activeFocusOnTab: true
    Accessible.role: Accessible.Slider
    Accessible.name: name
    Accessible.description: valueText
    Accessible.onIncreaseAction: stepBy(1)
    Accessible.onDecreaseAction: stepBy(-1)
    Keys.onRightPressed: stepBy(1)
    Keys.onLeftPressed: stepBy(-1)

    Rectangle {
        id: track
        anchors.verticalCenter: parent.verticalCenter
        width: slider.width
        height: 20
        radius: 10
        border.width: 1
        border.color: Theme.withOpacity(Theme.outlineVariant, 0.6)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: slider.stopAt(0); color: slider.colorAt(0) }
            GradientStop { position: slider.stopAt(1); color: slider.colorAt(1) }
            GradientStop { position: slider.stopAt(2); color: slider.colorAt(2) }
            GradientStop { position: slider.stopAt(3); color: slider.colorAt(3) }
            GradientStop { position: slider.stopAt(4); color: slider.colorAt(4) }
            GradientStop { position: slider.stopAt(5); color: slider.colorAt(5) }
            GradientStop { position: slider.stopAt(6); color: slider.colorAt(6) }
        }
    }
    ColorThumb {
        radius: slider.thumbRadius + 2 * grow.curvedValue
        x: slider.thumbRadius + (slider.max > 0 ? slider.value / slider.max : 0) * slider.travel - radius
        anchors.verticalCenter: parent.verticalCenter
        color: slider.thumbColor
    }
    Controller {
        id: grow
        duration: Motion.reduced ? 0 : 150
        curve: Curves.EaseOutCubic
    }
    MouseArea {
        id: area
        anchors.fill: parent
        preventStealing: true
        cursorShape: Qt.PointingHandCursor
        Accessible.ignored: true
        onPressed: mouse => {
            grow.forward();
            slider.moved(slider.valueAt(mouse.x));
        }
        onPositionChanged: mouse => slider.moved(slider.valueAt(mouse.x))
        onReleased: grow.reverse()
        onCanceled: grow.reverse()
    }
}
