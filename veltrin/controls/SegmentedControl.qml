import QtQuick
import Veltrin.Ui
import Veltrin.Widgets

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
                model: control.segments
                Item {
                    id: segment
                    required property var modelData
                    required property int index
                    readonly property bool chosen: segment.index === control.chosenIndex
                    width: control.segmentWidth
                    height: inner.height
                    activeFocusOnTab: true

                    Accessible.role: Accessible.RadioButton
                    Accessible.name: segment.modelData.label
                    Accessible.checkable: true
                    Accessible.checked: segment.chosen
                    Accessible.onPressAction: segment.pick()
                    Keys.onSpacePressed: segment.pick()
                    Keys.onReturnPressed: segment.pick()

                    function pick() {
                        if (!segment.chosen)
                            control.picked(segment.modelData.value);
                    }

                    Text {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: segment.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        AppText.style: AppText.Subheadline
                        AppText.emphasized: segment.chosen
                        color: segment.chosen ? Theme.onPrimary : Theme.onSurfaceVariant
                        Behavior on color {
                            ColorAnimation {
                                duration: Motion.reduced ? 0 : 200
                            }
                        }
                    }

                    SuperellipseShape {
                        anchors.fill: parent
                        anchors.margins: segment.chosen ? -3 : 0
                        radius: 1000
                        color: "transparent"
                        borderColor: Theme.primary
                        borderWidth: 2
                        visible: segment.activeFocus && FocusMovedByKey.moved
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: segment.chosen ? Qt.ArrowCursor : Qt.PointingHandCursor
                        onClicked: segment.pick()
                    }
                }
            }
        }
    }
}
