import QtQuick
import Veltrin.Kit
import Veltrin.Lists

// The empty-state picture: the backdrop shapes and accents, the glyph on
// top, and a 900 ms entrance picked at random once per view, skipped (the
// picture at rest at once) while motion is reduced or the route carrying
// the view still moves.
Item {
    id: picture

    property int illustration: Illustrations.Data
    property real size: 160
    readonly property alias entrance: canvas.entrance
    readonly property alias progress: canvas.progress

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Controller {
        id: run
        duration: 900
        value: 1
    }
    EmptyIllustrationCanvas {
        id: canvas
        anchors.fill: parent
        illustration: picture.illustration
        progress: run.value
    }
    GlyphIcon {
        readonly property real side: Math.max(0.01, 0.4 * picture.size * canvas.glyphScale)

        visible: canvas.glyphScale > 0
        x: (picture.width - side) / 2
        y: (picture.height - side) / 2 + canvas.glyphLift * picture.size
        width: side
        height: side
        size: side
        glyph: canvas.glyph
        fill: Math.max(0, Math.min(1, canvas.glyphFill))
        color: canvas.glyphColor
        rightToLeft: false
    }

    Component.onCompleted: {
        if (!EntranceRule.skips(picture)) {
            run.value = 0;
            run.forward();
        }
    }
}
