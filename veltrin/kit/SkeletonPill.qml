import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// A softly pulsing pill standing for a loading line of text. Its 1600 ms
// pulse starts at the wall clock's phase, so every pill on screen pulses
// in step; static at full opacity while motion is reduced.
SuperellipseShape {
    id: pill

    readonly property alias controller: pulse

    implicitHeight: 14
    radius: 1000
    color: Theme.outlineVariant
    opacity: Motion.reduced ? 1 : Curves.pulseOpacity(pulse.value)
    Accessible.ignored: true

    Controller {
        id: pulse
        duration: 1600
        wallPhased: true
    }

    function follow() {
        if (Motion.reduced) {
            pulse.stop();
        } else if (!pulse.running) {
            pulse.repeat();
        }
    }

    Connections {
        target: Motion
        function onReducedChanged() { pill.follow() }
    }
    Component.onCompleted: follow()
}
