import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// The current value of an option row picked from a popup menu. A new value
// fades in after the first 30 % of 300 ms (ease-out) while the old one
// fades out within the first 40 % (ease-in); the box resizes to the new
// text's width over 300 ms (ease-out cubic) anchored at its trailing edge,
// and a fading old text overflows towards the leading side. With reduced
// motion the new value replaces the old at once.
Item {
    id: box

    property string value
    // The widest the text may be (cut with an ellipsis beyond).
    property real maxTextWidth: Infinity
    readonly property int duration: Motion.reduced ? 0 : 300
    property real fromWidth: 0
    property real toWidth: 0
    readonly property real textWidth: fromWidth + (toWidth - fromWidth) * resize.curvedValue
    // The slot showing the current value.
    property var current: null

    implicitWidth: textWidth
    implicitHeight: current ? current.implicitHeight : 0

    Controller {
        id: resize
        duration: box.duration
        curve: Curves.EaseOutCubic
        value: 1
    }

    function show(text, animated) {
        if (current && current.text === text)
            return;
        if (current)
            current.leave(animated);
        current = slot.createObject(box, { text: text, owner: box, maxWidth: box.maxTextWidth, duration: box.duration });
        current.enter(animated);
        fromWidth = animated ? textWidth : Math.min(current.implicitWidth, maxTextWidth);
        toWidth = Math.min(current.implicitWidth, maxTextWidth);
        resize.value = 0;
        if (animated)
            resize.forward();
        else
            resize.value = 1;
    }

    property bool ready: false
    onValueChanged: {
        if (ready)
            show(value, duration > 0);
    }
    Component.onCompleted: {
        ready = true;
        show(value, false);
    }

    Component {
        id: slot

        Text {
            id: t

            property Item owner: null
            property int duration: 0
            property real maxWidth: Infinity
            property bool leaving: false
            readonly property real shown: leaving ? Curves.easeInterval(0.6, 1.0, Curves.EaseIn, motion.value)
                                                  : Curves.easeInterval(0.3, 1.0, Curves.EaseOut, motion.value)

            function enter(animated) {
                if (animated) {
                    motion.value = 0;
                    motion.forward();
                } else {
                    motion.value = 1;
                }
            }
            function leave(animated) {
                leaving = true;
                if (animated)
                    motion.reverse();
                else
                    t.destroy();
            }

            anchors.right: t.owner ? t.owner.right : undefined
            anchors.verticalCenter: t.owner ? t.owner.verticalCenter : undefined
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: t.leaving ? Text.ElideNone : Text.ElideRight
            width: t.leaving ? implicitWidth : Math.min(implicitWidth, t.maxWidth)
            opacity: shown
            color: Theme.onSurfaceVariant
            AppText.style: AppText.Subheadline
            Accessible.ignored: t.leaving || !visible

            Controller {
                id: motion
                duration: t.duration
                onDismissed: {
                    if (t.leaving)
                        t.destroy();
                }
            }
        }
    }
}
