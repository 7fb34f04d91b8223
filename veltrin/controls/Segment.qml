import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// One segment of SegmentedControl: the label over the indicator, its own
// accessible node, a tap that reports unless it is the chosen one.
Item {
    id: segment

    property string label
    property bool chosen: false

    signal activated

    function pick() {
        if (!chosen)
            activated();
    }

    activeFocusOnTab: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: segment.label
    Accessible.checkable: true
    Accessible.checked: segment.chosen
    Accessible.onPressAction: segment.pick()
    Accessible.ignored: !visible
    Keys.onSpacePressed: segment.pick()
    Keys.onReturnPressed: segment.pick()

    Text {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: segment.label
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
