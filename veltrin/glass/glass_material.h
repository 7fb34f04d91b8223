#pragma once

// The scene-graph side of a served pane: one geometry node over the pane's
// outline whose material runs a glass program. The program's whole uniform
// list travels in the material's one uniform buffer, and the pass's capture
// is its only sampler.

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSGDynamicTexture>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGTexture>
#include <QSGTextureProvider>
#include <vector>

namespace veltrin::glass {

// Which build of the programs a pane runs: the full program, the full one
// with the frost-mix term, the full one for a custom outline or goo (with
// the frost-mix term), or the flat one.
enum class GlassProgram { Full, FrostMix, Shaped, Flat, Rim };

class GlassMaterial : public QSGMaterial {
public:
    explicit GlassMaterial(GlassProgram program);
    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override;

    GlassProgram program() const { return program_; }
    bool flat() const { return program_ == GlassProgram::Flat; }
    QSGTexture *texture() const;
    std::vector<float> &uniforms() { return uniforms_; }
    void setProvider(QSGTextureProvider *provider) { provider_ = provider; }
    QSGTextureProvider *provider() const { return provider_; }
    // The second, stronger blurred capture of a frost mix (the full program
    // samples it; without one it samples the first capture again).
    void setFrostProvider(QSGTextureProvider *provider) { frostProvider_ = provider; }
    QSGTexture *frostTexture() const;

private:
    GlassProgram program_;
    QPointer<QSGTextureProvider> provider_;
    QPointer<QSGTextureProvider> frostProvider_;
    std::vector<float> uniforms_;
};

class GlassNode : public QSGGeometryNode {
public:
    explicit GlassNode(GlassProgram program);
    GlassProgram program() const { return material_.program(); }
    // Convex polygons (pane coordinates), each as a fan from its first
    // corner: a rectangle is two triangles. (Not one fan over the whole
    // outline: a software rasteriser shades long thin triangles block by
    // block, at several times the cost of whole tiles.)
    void setPolygons(const QList<QList<QPointF>> &polygons);
    void setInputs(QSGTextureProvider *provider, std::vector<float> uniforms,
                   QSGTextureProvider *frostProvider = nullptr);
    // The stages that make the sampled texture, in order (the capture,
    // then its blur across, then down; the last is `provider`). A stage
    // whose input was rendered anew is rendered anew too.
    void setStages(QList<QSGTextureProvider *> stages);
    // Brings the capture (and its blur) up to date before this node is drawn.
    void preprocess() override;

private:
    QSGGeometry geometry_;
    GlassMaterial material_;
    QList<QPointer<QSGTextureProvider>> stages_;
};

// Stops a live capture from asking for a frame of its own: the glass brings
// it up to date in the frame that changed it.
void driveTexture(QSGDynamicTexture *texture);

// Brings a chain of live textures up to date in order: a texture rendered
// from another one is marked dirty (and so rendered again) whenever that one
// was rendered anew in this frame, which its own scene cannot tell it.
void updateStages(const QList<QPointer<QSGTextureProvider>> &stages);

// One direction of a band's blur: a rectangle of the band's size (texels)
// that samples the previous stage with five Gaussian taps.
class BlurMaterial : public QSGMaterial {
public:
    BlurMaterial();
    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override;
    QSGTexture *texture() const { return provider_ ? provider_->texture() : nullptr; }
    void setProvider(QSGTextureProvider *provider) { provider_ = provider; }
    // Band size in texels and the step between taps in texels.
    float values[4] = {1, 1, 0, 0};

private:
    QPointer<QSGTextureProvider> provider_;
};

class BlurNode : public QSGGeometryNode {
public:
    BlurNode();
    // Size in texels, the direction (1, 0) or (0, 1) and sigma in texels.
    void setInputs(QSGTextureProvider *source, QSizeF size, QPointF direction, double sigma);

private:
    QSGGeometry geometry_;
    BlurMaterial material_;
};

} // namespace veltrin::glass
