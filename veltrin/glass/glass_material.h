#pragma once

// The scene-graph side of a served pane: one geometry node over the pane's
// outline whose material runs a glass program. The program's whole uniform
// list travels in the material's one uniform buffer, and the pass's capture
// is its only sampler.

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGTexture>
#include <QSGTextureProvider>
#include <vector>

namespace veltrin::glass {

class GlassMaterial : public QSGMaterial {
public:
    explicit GlassMaterial(bool flat);
    QSGMaterialType *type() const override;
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override;

    bool flat() const { return flat_; }
    QSGTexture *texture() const;
    std::vector<float> &uniforms() { return uniforms_; }
    void setProvider(QSGTextureProvider *provider) { provider_ = provider; }
    QSGTextureProvider *provider() const { return provider_; }
    // The second, stronger blurred capture of a frost mix (the full program
    // samples it; without one it samples the first capture again).
    void setFrostProvider(QSGTextureProvider *provider) { frostProvider_ = provider; }
    QSGTexture *frostTexture() const;

private:
    bool flat_;
    QPointer<QSGTextureProvider> provider_;
    QPointer<QSGTextureProvider> frostProvider_;
    std::vector<float> uniforms_;
};

class GlassNode : public QSGGeometryNode {
public:
    explicit GlassNode(bool flat);
    bool flat() const { return material_.flat(); }
    // Triangles fanning over the outline (pane coordinates).
    void setOutline(const QList<QPointF> &outline) { setPolygons({outline}); }
    // Triangles fanning over each of some convex polygons.
    void setPolygons(const QList<QList<QPointF>> &polygons);
    void setInputs(QSGTextureProvider *provider, std::vector<float> uniforms,
                   QSGTextureProvider *frostProvider = nullptr);
    // Brings the capture up to date before this node is drawn.
    void preprocess() override;

private:
    QSGGeometry geometry_;
    GlassMaterial material_;
};

} // namespace veltrin::glass
