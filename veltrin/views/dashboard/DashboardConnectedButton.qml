import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Views.Dashboard

// One segment of a connected group: its outer corners at `outerRadius`
// (start corners when first, end corners when last, following the text
// direction), the others at `innerRadius`; selected it turns over 240 ms
// (ease-out cubic) into a fully rounded pill of the primary colour. The
// content reads `foreground` (on-primary when selected, else muted).
Item {
    id: button

    property bool selected: false
    property bool first: false
    property bool last: false
    property real outerRadius: 16
    property real innerRadius: 6
    property color color: DashboardStyle.block
    property var tapped: null
    property string semanticLabel: ""
    default property alias content: holder.data
    readonly property color foreground: selected ? Theme.onPrimary : DashboardStyle.muted
    readonly property bool actionable: typeof tapped === "function"
    readonly property bool rightToLeft: LayoutMirroring.enabled
    readonly property real t: motion.curvedValue
    readonly property real startRadius: first ? outerRadius : innerRadius
    readonly property real endRadius: last ? outerRadius : innerRadius
    readonly property real leftRadius: blend(rightToLeft ? endRadius : startRadius)
    readonly property real rightRadius: blend(rightToLeft ? startRadius : endRadius)

    function blend(resting) {
        return resting + (outerRadius - resting) * t;
    }
    function activate() {
        if (!actionable)
            return;
        const call = tapped;
        call();
    }

    implicitHeight: Math.max(40, holder.childrenRect.height)
    activeFocusOnTab: actionable

    Accessible.role: Accessible.RadioButton
    Accessible.name: semanticLabel
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: button.activate()
    Accessible.ignored: !visible
    Keys.onSpacePressed: button.activate()
    Keys.onReturnPressed: button.activate()

    Controller {
        id: motion
        duration: BuildContextExtension.motionDuration(240)
        curve: Curves.EaseOutCubic
        Component.onCompleted: value = button.selected ? 1 : 0
    }
    onSelectedChanged: {
        if (selected)
            motion.forward();
        else
            motion.reverse();
    }

    ElasticPress {
        anchors.fill: parent

        SuperellipseShape {
            anchors.fill: parent
            topLeftRadius: button.leftRadius
            bottomLeftRadius: button.leftRadius
            topRightRadius: button.rightRadius
            bottomRightRadius: button.rightRadius
            color: Qt.tint(button.color, Theme.withOpacity(Theme.primary, button.t))
        }
        SuperellipseShape {
            anchors.fill: parent
            anchors.margins: button.selected ? -3 : 0
            radius: button.selected ? 1000 : Math.min(button.leftRadius, button.rightRadius)
            color: "transparent"
            borderColor: Theme.primary
            borderWidth: button.activeFocus && FocusMovedByKey.moved ? 2 : 0
        }
        Item {
            id: holder
            anchors.fill: parent
        }
        MouseArea {
        objectName: "connectedbuttonArea"
            anchors.fill: parent
            enabled: button.actionable
            cursorShape: Qt.PointingHandCursor
            onClicked: button.activate()
        }
    }
}
