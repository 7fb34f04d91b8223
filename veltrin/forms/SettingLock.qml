import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// The lock after a managed setting's title: closed (on-surface-variant)
// while the provider manages it, open (primary) once the user took it over.
GlyphIcon {
    property bool locked: true

    glyph: locked ? "lock" : "lockOpen"
    size: 16
    fill: 0
    color: locked ? Theme.onSurfaceVariant : Theme.primary
    Accessible.ignored: true
}
