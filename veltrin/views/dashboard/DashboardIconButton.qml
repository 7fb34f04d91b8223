import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Views.Dashboard

// A small icon button of a card: 32 x 32 whatever the row's height (it may
// overlap the row above and below, so headers keep their height), the
// glyph at `size` in `color`, the tooltip on hover.
Item {
    id: button

    property var glyph
    property string tooltip: ""
    property var activated: null
    property color color: DashboardStyle.muted
    property real size: 18
    readonly property bool actionable: typeof activated === "function"

    function activate() {
        if (!actionable)
            return;
        const call = activated;
        call();
    }

    implicitWidth: 32
    implicitHeight: 32
    activeFocusOnTab: actionable

    Accessible.role: Accessible.Button
    Accessible.name: button.tooltip
    Accessible.onPressAction: button.activate()
    Accessible.ignored: !visible
    Keys.onSpacePressed: button.activate()
    Keys.onReturnPressed: button.activate()

    Item {
        // Forced to 32 high, centred on the button's own box.
        anchors.centerIn: parent
        width: 32
        height: 32

        GlyphIcon {
            anchors.centerIn: parent
            glyph: button.glyph
            size: button.size
            fill: 1
            color: button.actionable ? button.color : Theme.withOpacity(button.color, 0.38)
        }
        SuperellipseShape {
            anchors.fill: parent
            radius: 1000
            color: area.containsMouse ? Theme.withOpacity(Theme.onSurface, 0.08) : "transparent"
            borderColor: Theme.primary
            borderWidth: button.activeFocus && FocusMovedByKey.moved ? 2 : 0
        }
        MouseArea {
        objectName: "iconbuttonArea"
            id: area
            anchors.fill: parent
            hoverEnabled: true
            enabled: button.actionable
            cursorShape: Qt.PointingHandCursor
            onClicked: button.activate()
        }
    }
}
