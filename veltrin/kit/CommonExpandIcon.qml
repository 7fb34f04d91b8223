import QtQuick
import Veltrin.Kit

// The chevron of collapsible groups: half a turn when expanded, 200 ms
// along (0.4, 0, 0.2, 1), from where it stands. Created expanded it starts
// turned.
GlyphIcon {
    id: icon

    property bool isExpanded: false
    readonly property alias controller: turn

    glyph: "expand"
    fill: 1
    rotation: 180 * turn.curvedValue
    Accessible.role: Accessible.Graphic
    Accessible.name: isExpanded ? UiLocalizations.showLess : UiLocalizations.showMore
    Accessible.ignored: !visible

    Controller {
        id: turn
        duration: 200
        curve: Curves.FastOutSlowIn
    }

    onIsExpandedChanged: isExpanded ? turn.forward() : turn.reverse()
    Component.onCompleted: turn.value = isExpanded ? 1 : 0
}
