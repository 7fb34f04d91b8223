import QtQuick
import Veltrin.Ui

// The magnifier shown above the caret while a selection handle or the
// caret is dragged with a finger: a pill of 80 x 47.5 showing the caret's
// line of `sourceItem` 1.25 times enlarged, floating 26 px above the
// caret line, following the finger sideways (10 px from the screen edges)
// and a tenth of the way down. It slides in from 26 px below while fading
// in over 150 ms; `shown: false` runs that backwards and then emits
// `hidden` (the text view then destroys it). Place it in an overlay as
// wide as the screen; caretRect and gesturePosition are in the overlay's
// coordinates.
Item {
    id: root

    property Item sourceItem
    property rect caretRect
    property point gesturePosition
    property bool shown: true
    property color borderColor: Theme.primary
    // What lies under the magnified text (the text view captures only its
    // glyphs): the surface the text view stands on.
    property color background: Theme.page
    // 0 (out) .. 1 (in).
    property real progress: 0
    readonly property alias sourceRect: placer.sourceRect

    signal hidden

    width: 80
    height: 47.5
    x: placer.lensX
    y: placer.lensY

    Behavior on x {
        NumberAnimation {
            duration: 45
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }
    Behavior on y {
        NumberAnimation {
            duration: 45
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }

    TextLoupePlacer {
        id: placer
        space: root.parent
        sourceItem: root.sourceItem
        caretRect: root.caretRect
        gesturePosition: root.gesturePosition
    }

    // Ease-out coming in; the same curve run backwards going out.
    NumberAnimation {
        id: inOut
        target: root
        property: "progress"
        to: root.shown ? 1 : 0
        duration: 150 * Math.abs(to - root.progress)
        easing.type: Easing.BezierSpline
        easing.bezierCurve: root.shown ? [0, 0, 0.58, 1, 1, 1] : [0.42, 0, 1, 1, 1, 1]
        onFinished: {
            if (!root.shown)
                root.hidden();
        }
    }

    onShownChanged: inOut.restart()
    Component.onCompleted: inOut.restart()

    Item {
        id: lens
        width: root.width
        height: root.height
        y: (1 - root.progress) * 26
        opacity: root.progress

        // The soft shadow around the lens (black at alpha 25, blur 11).
        SuperellipseShape {
            anchors.fill: parent
            anchors.margins: -0.2
            radius: 1000
            color: "#19000000"
            softness: 14
        }

        // The magnified text, not clipped to the pill.
        Rectangle {
            anchors.fill: parent
            color: root.background
        }
        ShaderEffectSource {
            anchors.fill: parent
            sourceItem: root.sourceItem
            sourceRect: placer.sourceRect
            live: true
            smooth: true
        }

        SuperellipseShape {
            anchors.fill: parent
            radius: 1000
            color: "transparent"
            borderColor: root.borderColor
            borderWidth: 2
        }
    }
}
