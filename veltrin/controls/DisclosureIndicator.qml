import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// The open row's chevron in a 48 × 48 box, for rows that open something
// but are no open row.
Item {
    implicitWidth: 48
    implicitHeight: 48

    GlyphIcon {
        anchors.centerIn: parent
        glyph: "chevronRight"
        color: Theme.onSurfaceVariant
        Accessible.ignored: true
    }
}
