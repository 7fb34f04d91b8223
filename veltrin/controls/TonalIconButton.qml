import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls

// A square icon button of the tonal family; inside a TonalButtonGroup it
// reports hover to the group's shared mark. Disabled without a handler.
Item {
    id: button

    property var glyph
    required property string name
    // The size class of the theme around (the section size without one).
    property real extent: TonalButtonTheme.extent
    property real iconSize: TonalButtonTheme.iconSize
    property var activated: null
    property var hoverMark: null
    readonly property bool actionable: typeof activated === "function"

    function activate() {
        if (!actionable)
            return;
        const call = activated;
        call();
    }

    implicitWidth: extent
    implicitHeight: extent
    activeFocusOnTab: actionable

    Accessible.role: Accessible.Button
    Accessible.name: button.name
    Accessible.onPressAction: button.activate()
    Accessible.ignored: !visible
    Keys.onSpacePressed: button.activate()
    Keys.onReturnPressed: button.activate()

    GlyphIcon {
        anchors.centerIn: parent
        glyph: button.glyph
        size: button.iconSize
        fill: 1
        color: button.actionable ? Theme.onSurface : Theme.withOpacity(Theme.onSurface, 0.38)
    }

    SuperellipseShape {
        anchors.fill: parent
        anchors.margins: -3
        radius: 1000
        color: "transparent"
        borderColor: Theme.primary
        borderWidth: 2
        visible: button.activeFocus && FocusMovedByKey.moved
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.actionable
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activate()
        onEnabledChanged: {
            if (!enabled && button.hoverMark)
                button.hoverMark.leave(button);
        }
    }

    // Inside a group, the hover swells the group's pill.
    ElasticHover {
        anchors.fill: parent
        hovered: hover.hovered
    }
    HoverHandler {
        id: hover
        enabled: button.actionable
        onHoveredChanged: {
            const mark = button.hoverMark;
            if (!mark)
                return;
            if (hovered)
                mark.enter(button);
            else
                mark.leave(button);
        }
    }
}
