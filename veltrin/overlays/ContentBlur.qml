import QtQuick

// The blur of a popup's body while it morphs (the layer effect of the
// popup frame's body): the glass area's blur stage run across and then
// down, five taps 0.75 sigma apart each way, over the body drawn at a
// resolution of about two texels per sigma (the frame's layer), then shown
// at the body's opacity.
Item {
    id: blur

    // The layer's texture of the body; the body carries `blurSigma`.
    property var source: null
    readonly property real sigma: source && source.sourceItem ? (source.sourceItem.blurSigma || 0) : 0

    ShaderEffect {
        id: across
        width: blur.width
        height: blur.height
        property var source: blur.source
        property vector4d u: Qt.vector4d(Math.max(1, width), Math.max(1, height), 0.75 * blur.sigma, 0)
        vertexShader: "qrc:/veltrin/overlays/shaders/content_blur.vert.qsb"
        fragmentShader: "qrc:/veltrin/glass/shaders/glass_blur.frag.qsb"
    }

    ShaderEffectSource {
        id: acrossTexture
        sourceItem: across
        hideSource: true
        smooth: true
        width: 0
        height: 0
    }

    ShaderEffect {
        id: down
        width: blur.width
        height: blur.height
        property var source: acrossTexture
        property vector4d u: Qt.vector4d(Math.max(1, width), Math.max(1, height), 0, 0.75 * blur.sigma)
        vertexShader: "qrc:/veltrin/overlays/shaders/content_blur.vert.qsb"
        fragmentShader: "qrc:/veltrin/glass/shaders/glass_blur.frag.qsb"
    }

    // The blur stage draws without the scene's opacity: the result is shown
    // through a texture item, which fades with the body.
    ShaderEffectSource {
        anchors.fill: parent
        sourceItem: down
        hideSource: true
        smooth: true
    }
}
