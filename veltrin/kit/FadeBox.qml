import QtQuick
import Veltrin.Kit

// A switcher: when `sourceComponent` or `key` changes, the new child fades
// in (ease-out) while the old one fades out (ease-in) above/below it, over
// 300 ms (none while the desktop reduces motion). The first child shows at
// once. FadeScaleBox and FadeThroughBox are this box with another motion.
Item {
    id: box

    property Component sourceComponent
    property var key
    property int alignment: Qt.AlignCenter
    property int duration: Motion.reduced ? 0 : 300
    property int inCurve: Curves.EaseOut
    property int outCurve: Curves.EaseIn
    // 0 fade, 1 fade and scale from 0.4, 2 fade through.
    property int transition: 0
    // The child shown now (the one coming in).
    readonly property Item current: currentSlot ? currentSlot.content : null
    property Slot currentSlot: null

    implicitWidth: current ? current.implicitWidth : 0
    implicitHeight: current ? current.implicitHeight : 0
    clip: true

    component Slot: Item {
        id: slot

        required property FadeBox host
        property Component component
        property var key
        property Item content: null
        readonly property real t: motion.curvedValue
        readonly property alias motion: motion
        // Fade through: out over the first 35 %, in over the rest growing
        // from 92 %.
        readonly property real through: motion.reversing ? 1 - Curves.easeInterval(0, 0.35, Curves.Linear, 1 - motion.value)
                                                         : Curves.easeInterval(0.35, 1, Curves.EaseOut, motion.value)

        width: content ? content.implicitWidth : 0
        height: content ? content.implicitHeight : 0
        x: (slot.host.alignment & Qt.AlignLeft) ? 0 : (slot.host.alignment & Qt.AlignRight) ? slot.host.width - width : (slot.host.width - width) / 2
        y: (slot.host.alignment & Qt.AlignTop) ? 0 : (slot.host.alignment & Qt.AlignBottom) ? slot.host.height - height : (slot.host.height - height) / 2
        opacity: slot.host.transition === 2 ? through : t
        scale: slot.host.transition === 1 ? 0.4 + 0.6 * t : slot.host.transition === 2 && !motion.reversing ? 0.92 + 0.08 * through : 1

        Controller {
            id: motion
            duration: slot.host.duration
            curve: slot.host.inCurve
            reverseCurve: slot.host.outCurve
            onDismissed: slot.destroy()
        }
    }

    Component {
        id: slotComponent
        Slot {}
    }

    function show(first) {
        if (currentSlot && currentSlot.component === sourceComponent && currentSlot.key === key)
            return;
        if (currentSlot)
            currentSlot.motion.reverse();
        if (!sourceComponent) {
            currentSlot = null;
            return;
        }
        const slot = slotComponent.createObject(box, { host: box, component: sourceComponent, key: key });
        slot.content = sourceComponent.createObject(slot);
        currentSlot = slot;
        if (first)
            slot.motion.value = 1;
        else
            slot.motion.forward();
    }

    onSourceComponentChanged: if (completed) show(false)
    onKeyChanged: if (completed) show(false)
    property bool completed: false
    Component.onCompleted: {
        completed = true;
        show(true);
    }
}
