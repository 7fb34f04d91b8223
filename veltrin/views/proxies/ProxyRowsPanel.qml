import QtQuick
import Veltrin.Ui

// The raised panel behind an unfolded group's rows: square at the top,
// where it joins the header, rounded at the bottom.
Item {
    id: panel

    readonly property real radius: 24 * (1 + (Theme.textScale - 1) * 0.5)

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: -panel.radius
        radius: panel.radius
        color: (Theme.surface, Theme.surfaceColor(SurfaceScope.raisedLevel))
    }
}
