import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// A round mark of side `size` with a glyph: filled primary, or tonal
// (primary at 0.14 with the glyph in primary).
Item {
    id: badge

    property real size: 24
    property var glyph: "lock"
    property bool tonal: false
    property string name

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: badge.name
    Accessible.ignored: !visible

    SuperellipseShape {
        anchors.fill: parent
        radius: 1000
        color: badge.tonal ? Theme.withOpacity(Theme.primary, 0.14) : Theme.primary
    }

    GlyphIcon {
        anchors.centerIn: parent
        glyph: badge.glyph
        size: badge.size - 6
        fill: 1
        color: badge.tonal ? Theme.primary : Theme.onPrimary
    }
}
