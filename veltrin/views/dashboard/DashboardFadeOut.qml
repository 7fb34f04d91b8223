import QtQuick
import Veltrin.Views.Dashboard

// An inner list whose last 44 pixels fade out: the child scroll view drawn
// through a mask (opaque down to (H - 44) / H of the height, transparent
// at the bottom edge). Nothing glass may stand inside (the mask draws its
// content through a texture).
Item {
    id: fade

    default property alias content: holder.data
    readonly property real solid: height > 0 ? Math.max(0, Math.min(1, (height - 44) / height)) : 1

    Item {
        id: holder
        anchors.fill: parent
    }
    ShaderEffectSource {
        id: capture
        anchors.fill: parent
        sourceItem: holder
        hideSource: true
        visible: false
    }
    ShaderEffect {
        anchors.fill: parent
        property variant source: capture
        property real solid: fade.solid
        fragmentShader: "qrc:/veltrin/views/dashboard/shaders/fade_out.frag.qsb"
    }
}
