import QtQuick
import Veltrin.Ui
import Veltrin.Glass

// The background of a group of list rows: with glass a frosted surface in
// the colour of the level one above the one it stands on, radius 24;
// without glass the rows alone.
Item {
    id: root

    default property alias content: holder.data

    readonly property bool glass: LiquidGlassScope.of

    FrostedSurface {
        id: surface
        anchors.fill: parent
        visible: root.glass
        radius: 24
        color: Theme.surfaceColor(SurfaceScope.raisedLevel, ElevatedSurface.isIn)
    }

    Item {
        id: holder
        parent: root.glass ? surface.contentItem : root
        anchors.fill: parent
    }
}
