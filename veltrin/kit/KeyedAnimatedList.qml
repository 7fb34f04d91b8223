import QtQuick
import Veltrin.Kit

// A list that is handed a whole new list on every update (a keyed record
// model: entryKey, entryPhase, generation, transitioning, settle()) and
// animates the difference: new rows grow and fade in, gone rows shrink and
// fade out where they stood, moved rows glide to their new places. Rows
// are KeyedRow delegates. Only the rows in view animate; more than fifty
// insertions and removals at once come in settled, and survivors glide.
ListView {
    id: list

    // The length of every animation of the list.
    property int duration: 300
    // How far entering rows have grown (ease-out cubic) and leaving rows
    // have shrunk (ease-in cubic of the reverse, 1 down to 0).
    readonly property real enterValue: 1 - Math.pow(1 - transition.value, 3)
    readonly property real leaveValue: Math.pow(1 - transition.value, 3)

    Controller {
        id: transition
        duration: Motion.duration(list.duration)
        value: 1
        onCompleted: {
            if (list.model && list.model.transitioning)
                list.model.settle();
        }
    }

    Connections {
        target: list.model
        ignoreUnknownSignals: true
        function onGenerationChanged() {
            if (list.model.transitioning) {
                transition.value = 0;
                transition.forward();
            } else if (transition.running) {
                transition.value = 1;
            }
        }
    }

    move: Transition {
        NumberAnimation {
            property: "y"
            duration: Motion.duration(list.duration)
            easing.type: Easing.OutCubic
        }
    }
    displaced: Transition {
        NumberAnimation {
            property: "y"
            duration: Motion.duration(list.duration)
            easing.type: Easing.OutCubic
        }
    }
}
