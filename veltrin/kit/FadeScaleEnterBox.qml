import QtQuick
import Veltrin.Kit

// Its children enter once (300 ms, ease-in-out) with FadeScaleEnterTransition;
// while motion is reduced they show at once. Later changes never replay it.
FadeScaleEnterTransition {
    id: enter

    property alias controller: motion

    animation: motion.curvedValue

    Controller {
        id: motion
        duration: 300
        curve: Curves.EaseInOut
    }

    Component.onCompleted: {
        if (Motion.reduced)
            motion.value = 1;
        else
            motion.forward();
    }
}
