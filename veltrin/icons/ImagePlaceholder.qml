import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// The picture placeholder: the picture glyph at 0.7 of the side, unfilled,
// on-surface-variant at half strength blended over the surface (opaque).
Item {
    id: placeholder

    property real side: 24

    implicitWidth: side
    implicitHeight: side

    GlyphIcon {
        anchors.centerIn: parent
        glyph: "picture"
        size: placeholder.side * 0.7
        fill: 0
        color: Qt.tint(Theme.surface, Theme.withOpacity(Theme.onSurfaceVariant, 0.5))
        Accessible.ignored: true
    }
}
