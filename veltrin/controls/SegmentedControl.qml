import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// A few values side by side in a pill, with a filled indicator that slides
// to the chosen one. Controlled: it shows `selected` and reports a tap on
// another segment through `picked(value)`. `segments` holds objects
// { value, label }; `selected` may match none (no indicator).
Item {
    id: control

    property var segments: []
    property var selected
    readonly property int count: segments.length
    readonly property int chosenIndex: {
        for (let i = 0; i < segments.length; ++i) {
            if (segments[i].value === selected)
                return i;
        }
        return -1;
    }
    readonly property int surfaceLevel: SurfaceScope.raisedLevel
    readonly property real segmentWidth: count > 0 ? (width - 8) / count : 0

    signal picked(var value)

    implicitWidth: 240
    implicitHeight: 44

    // The indicator's place in segments from the start edge; a new choice
    // slides it over 250 ms (ease-out cubic) on the clock.
    property real from: chosenIndex
    property real to: chosenIndex
    readonly property real indicatorIndex: from + (to - from) * slide.curvedValue
    onChosenIndexChanged: {
        if (chosenIndex < 0)
            return;
        from = indicatorIndex;
        to = chosenIndex;
        slide.value = 0;
        slide.forward();
    }
    Component.onCompleted: slide.value = 1

    Controller {
        id: slide
        duration: Motion.reduced ? 0 : 250
        curve: Curves.EaseOutCubic
    }

    SuperellipseShape {
        anchors.fill: parent
        radius: 1000
        color: (Theme.surface, Theme.surfaceColor(control.surfaceLevel))
        SurfaceScope.level: control.surfaceLevel
    }

    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: 4
        clip: true

        SuperellipseShape {
            objectName: "segmentIndicator"
            visible: control.chosenIndex >= 0
            width: control.segmentWidth
            height: inner.height
            radius: 1000
            color: Theme.primary
            readonly property real startX: control.indicatorIndex * control.segmentWidth
            x: control.LayoutMirroring.enabled ? inner.width - width - startX : startX
        }

        Row {
            anchors.fill: parent
            Repeater {
                // Each entry carries the control: a delegate reaches
                // nothing outside it but its model data.
                model: control.segments.map((segment, index) => ({
                            "value": segment.value,
                            "label": segment.label,
                            "index": index,
                            "owner": control
                        }))
                delegate: Segment {
                    required property var modelData
                    label: modelData.label
                    chosen: modelData.index === modelData.owner.chosenIndex
                    width: modelData.owner.segmentWidth
                    height: modelData.owner.height - 8
                    onActivated: modelData.owner.picked(modelData.value)
                }
            }
        }
    }
}
