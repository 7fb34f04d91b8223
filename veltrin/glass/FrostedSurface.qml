import QtQuick
import Veltrin.Ui
import Veltrin.Glass

// A surface with a frosted-glass look while glass is on at ultra quality
// (a pane with the frost style, its content told the frost's colour and
// thinning through FrostScope), an opaque rounded superellipse otherwise.
// An opaque surface draws its shadows only outside its shape; a
// translucent one also under it.
Item {
    id: root

    property color color: "transparent"
    property real radius: 0
    property var shadows: []
    // Whether the content is clipped to the surface's bounds.
    property bool clipContent: false
    default property alias content: holder.data
    // Where the content stands (inside the pane while glass is on).
    readonly property Item contentItem: holder

    readonly property bool glass: LiquidGlassScope.of
    readonly property real frostFactor: LiquidGlassScope.qualityOf === LiquidGlassQuality.Ultra ? 0.45 : 0.6

    SurfaceShadow {
        anchors.fill: parent
        visible: !root.glass && root.shadows.length > 0
        radius: root.radius
        shadows: root.shadows
        outside: root.color.a === 1
    }

    SuperellipseShape {
        anchors.fill: parent
        visible: !root.glass
        color: root.color
        radius: root.radius
    }

    LiquidGlass {
        id: pane
        anchors.fill: parent
        visible: root.glass
        radius: root.radius
        style: LiquidGlassStyles.frost(root.color, LiquidGlassScope.qualityOf, root.frostFactor)
        shadows: root.glass ? root.shadows : []
        FrostScope.color: root.color
        FrostScope.fill: root.frostFactor
    }

    Item {
        id: holder
        parent: root.glass ? pane.contentItem : root
        anchors.fill: parent
        clip: root.clipContent
    }
}
