import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// The check mark of the chosen entry in pickers and option sheets.
GlyphIcon {
    glyph: "check"
    size: 24
    fill: 1
    color: Theme.primary
    Accessible.ignored: true
}
