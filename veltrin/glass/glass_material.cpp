/*
 * Draws glass panes and the blur stages that feed them through custom scene-graph materials. A
 * node's setInputs stores texture providers and numbers in its material; at render time the shader
 * copies the numbers into the uniform buffer behind a common header and binds the providers'
 * current textures. Before a glass node is drawn, its preprocess step brings the chain of live
 * textures up to date in order, so the pane samples this frame's content. Nodes hold their
 * geometry and material as members, and the providers are held by guarded pointers that turn null
 * when a provider is destroyed.
 */
#include "veltrin/glass/glass_material.h"
#include "veltrin/ui/shader_uniforms.h"

#include <QSGDynamicTexture>
#include <QSGMaterialShader>
#include <array>
#include <cstring>

namespace veltrin::glass {

namespace {

// Uniform buffer: mat4 (64 bytes), opacity (padded to 16), then the
// program's floats as vec4s.
constexpr int kHeader = 80;
constexpr int kFullFloats = 71 * 4;
// With the header, the full programs need 80 + 284 * 4 = 1216 bytes and the flat one 80 + 40 * 4 =
// 240.
constexpr int kFlatFloats = 10 * 4;

class GlassShader : public QSGMaterialShader {
public:
    explicit GlassShader(GlassProgram program) : floats_(program == GlassProgram::Flat ? kFlatFloats : kFullFloats) {
        const bool flat = program == GlassProgram::Flat;
        setShaderFileName(VertexStage, flat ? QStringLiteral(":/veltrin/glass/shaders/liquid_glass_flat.vert.qsb")
                                            : QStringLiteral(":/veltrin/glass/shaders/liquid_glass.vert.qsb"));
        const char *fragment =
            program == GlassProgram::Flat       ? ":/veltrin/glass/shaders/liquid_glass_flat.frag.qsb"
            : program == GlassProgram::FrostMix ? ":/veltrin/glass/shaders/liquid_glass_frost.frag.qsb"
            : program == GlassProgram::Shaped   ? ":/veltrin/glass/shaders/liquid_glass_shaped.frag.qsb"
            : program == GlassProgram::Rim      ? ":/veltrin/glass/shaders/liquid_glass_rim.frag.qsb"
                                                : ":/veltrin/glass/shaders/liquid_glass.frag.qsb";
        setShaderFileName(FragmentStage, QString::fromLatin1(fragment));
    }

    bool updateUniformData(RenderState &state, QSGMaterial *next, QSGMaterial *) override {
        QByteArray *buffer = state.uniformData();
        Q_ASSERT(buffer->size() >= kHeader + floats_ * 4);
        ui::writeMatrixAndOpacity(state, buffer);
        auto *material = static_cast<GlassMaterial *>(next);
        std::vector<float> values = material->uniforms();
        // The list is a copy, cut or zero-padded to the program's length, so the memcpy below
        // stays within it however many floats the node was given.
        values.resize(size_t(floats_), 0.0F);
        // The first two floats are reserved for the capture's pixel size. They are filled in here
        // because the texture may have been resized since setInputs ran; whatever the caller put
        // there is overwritten.
        if (QSGTexture *texture = material->texture()) {
            values[0] = float(texture->textureSize().width());
            values[1] = float(texture->textureSize().height());
        }
        std::memcpy(buffer->data() + kHeader, values.data(), size_t(floats_) * 4);
        return true;
    }

    void updateSampledImage(RenderState &state, int binding, QSGTexture **texture, QSGMaterial *next,
                            QSGMaterial *) override {
        if (binding != 1 && binding != 2) {
            return;
        }
        auto *material = static_cast<GlassMaterial *>(next);
        // Binding 2 falls back to the first capture inside frostTexture, so a program that samples
        // both works without a frost provider.
        QSGTexture *capture = binding == 2 ? material->frostTexture() : material->texture();
        if (capture) {
            capture->setFiltering(QSGTexture::Linear);
            capture->setHorizontalWrapMode(QSGTexture::ClampToEdge);
            capture->setVerticalWrapMode(QSGTexture::ClampToEdge);
            // Pending uploads of the texture have to be queued in this batch before the draw that
            // samples it.
            capture->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        }
        *texture = capture;
    }

private:
    int floats_;
};

} // namespace

// Blending lets what lies behind show through translucent pixels. RequiresFullMatrix keeps the
// renderer from pre-transforming the vertices, so the program receives them in pane coordinates.
GlassMaterial::GlassMaterial(GlassProgram program) : program_(program) { setFlag(Blending | RequiresFullMatrix); }

QSGMaterialType *GlassMaterial::type() const {
    // The scene graph reuses a shader for materials of the same type, so each program needs a type
    // of its own. The array is indexed by the enum and must grow with it.
    static std::array<QSGMaterialType, 5> types;
    return &types[size_t(program_)];
}

QSGMaterialShader *GlassMaterial::createShader(QSGRendererInterface::RenderMode) const {
    return new GlassShader(program_);
}

int GlassMaterial::compare(const QSGMaterial *other) const {
    // Every pane has its own capture share and look: never merged.
    return this == other ? 0 : (this < other ? -1 : 1);
}

QSGTexture *GlassMaterial::texture() const { return provider_ ? provider_->texture() : nullptr; }

QSGTexture *GlassMaterial::frostTexture() const {
    // Without a usable frost capture the result is the same pointer as texture(), which preprocess
    // relies on to avoid a second update.
    return frostProvider_ && frostProvider_->texture() ? frostProvider_->texture() : texture();
}

// The geometry starts with no vertices, so nothing is drawn until setPolygons has run. Geometry
// and material are members, so the node must not be given the flags that make it delete them.
GlassNode::GlassNode(GlassProgram program)
    : geometry_(QSGGeometry::defaultAttributes_Point2D(), 0), material_(program) {
    geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
    setGeometry(&geometry_);
    setMaterial(&material_);
    // The renderer calls preprocess only on nodes that carry this flag.
    setFlag(UsePreprocess);
}

void GlassNode::setPolygons(const QList<QList<QPointF>> &polygons) {
    qsizetype count = 0;
    for (const auto &polygon : polygons) {
        // A convex polygon of n corners makes n - 2 triangles: 4 corners give 6 vertices. This
        // count must agree with the loop below, which writes exactly that many and likewise skips
        // polygons of fewer than three points.
        count += polygon.size() >= 3 ? (polygon.size() - 2) * 3 : 0;
    }
    geometry_.allocate(int(count));
    auto *points = geometry_.vertexDataAsPoint2D();
    qsizetype at = 0;
    for (const auto &polygon : polygons) {
        // Plain triangles (fans are not drawn by every graphics back end).
        for (qsizetype i = 1; i + 1 < polygon.size(); ++i) {
            points[at++].set(float(polygon[0].x()), float(polygon[0].y()));
            points[at++].set(float(polygon[i].x()), float(polygon[i].y()));
            points[at++].set(float(polygon[i + 1].x()), float(polygon[i + 1].y()));
        }
    }
    markDirty(DirtyGeometry);
}

void GlassNode::setInputs(QSGTextureProvider *provider, std::vector<float> uniforms,
                          QSGTextureProvider *frostProvider) {
    material_.setProvider(provider);
    material_.setFrostProvider(frostProvider);
    material_.uniforms() = std::move(uniforms);
    // The renderer does not notice changes inside a material by itself; without this mark the old
    // uniforms could stay on screen.
    markDirty(DirtyMaterial);
}

void GlassNode::setStages(QList<QSGTextureProvider *> stages) {
    stages_.clear();
    // Each raw pointer becomes a guarded one, so a stage destroyed later reads as null in
    // updateStages and is passed over.
    for (QSGTextureProvider *stage : stages) {
        stages_.append(stage);
    }
}

void driveTexture(QSGDynamicTexture *texture) {
    // A live layer asks its item for another frame whenever its subtree
    // changed or it was marked dirty. The glass brings its captures up to
    // date in the frame that changed them (the change itself asked for that
    // frame), so the request would only render one more frame each time.
    if (texture && texture->metaObject()->indexOfSignal("updateRequested()") >= 0) {
        // The null receiver and slot drop every connection to this signal. The signal is looked up
        // by name first because QSGDynamicTexture itself does not declare it.
        QObject::disconnect(texture, SIGNAL(updateRequested()), nullptr, nullptr);
    }
}

// Walks from the capture to the last blur. Once one stage has rendered anew, the flag stays set
// for the rest: a changed capture marks the blur across dirty, and then the blur down. The order
// of the list therefore matters.
void updateStages(const QList<QPointer<QSGTextureProvider>> &stages) {
    bool renewed = false;
    for (const auto &stage : stages) {
        auto *dynamic = stage ? qobject_cast<QSGDynamicTexture *>(stage->texture()) : nullptr;
        if (!dynamic) {
            continue;
        }
        driveTexture(dynamic);
        if (renewed) {
            // The scene graph's layer texture takes this as a slot.
            QMetaObject::invokeMethod(dynamic, "markDirtyTexture", Qt::DirectConnection);
        }
        // updateTexture stands on the left so that it runs for each live stage; the other way
        // round, the short circuit would skip it after the first renewed one.
        renewed = dynamic->updateTexture() || renewed;
    }
}

void GlassNode::preprocess() {
    updateStages(stages_);
    // The sampled texture is updated on its own as well, which covers a node that was given no
    // stages.
    if (auto *dynamic = qobject_cast<QSGDynamicTexture *>(material_.texture())) {
        driveTexture(dynamic);
        dynamic->updateTexture();
    }
    if (material_.frostTexture() != material_.texture()) {
        if (auto *dynamic = qobject_cast<QSGDynamicTexture *>(material_.frostTexture())) {
            driveTexture(dynamic);
            dynamic->updateTexture();
        }
    }
}

namespace {

// Runs one blur pass with the same header layout as the glass programs, followed by a single vec4.
// It reads source texture and numbers from the BlurMaterial it is handed, so one shader serves
// both directions.
class BlurShader : public QSGMaterialShader {
public:
    BlurShader() {
        setShaderFileName(VertexStage, QStringLiteral(":/veltrin/glass/shaders/glass_blur.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/veltrin/glass/shaders/glass_blur.frag.qsb"));
    }

    bool updateUniformData(RenderState &state, QSGMaterial *next, QSGMaterial *) override {
        QByteArray *buffer = state.uniformData();
        ui::writeMatrixAndOpacity(state, buffer);
        // 16 bytes are the four floats of BlurMaterial::values; size and step must stay in that
        // order for the program.
        std::memcpy(buffer->data() + kHeader, static_cast<BlurMaterial *>(next)->values, 16);
        return true;
    }

    void updateSampledImage(RenderState &state, int binding, QSGTexture **texture, QSGMaterial *next,
                            QSGMaterial *) override {
        if (binding != 1) {
            return;
        }
        QSGTexture *source = static_cast<BlurMaterial *>(next)->texture();
        if (source) {
            source->setFiltering(QSGTexture::Linear);
            source->setHorizontalWrapMode(QSGTexture::ClampToEdge);
            source->setVerticalWrapMode(QSGTexture::ClampToEdge);
            source->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        }
        *texture = source;
    }
};

} // namespace

// RequiresFullMatrix: the stage's program has no batchable vertex variant.
BlurMaterial::BlurMaterial() { setFlag(RequiresFullMatrix); }

QSGMaterialType *BlurMaterial::type() const {
    // One type for all blur materials lets them share a shader, while compare keeps their
    // differing textures and steps from being merged.
    static QSGMaterialType blur;
    return &blur;
}

QSGMaterialShader *BlurMaterial::createShader(QSGRendererInterface::RenderMode) const { return new BlurShader; }

int BlurMaterial::compare(const QSGMaterial *other) const { return this == other ? 0 : (this < other ? -1 : 1); }

// Six vertices are allocated once but not filled in, so setInputs must run before the node is
// drawn.
BlurNode::BlurNode() : geometry_(QSGGeometry::defaultAttributes_Point2D(), 6) {
    geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
    setGeometry(&geometry_);
    setMaterial(&material_);
}

void BlurNode::setInputs(QSGTextureProvider *source, QSizeF size, QPointF direction, double sigma) {
    auto *points = geometry_.vertexDataAsPoint2D();
    const float w = float(size.width());
    const float h = float(size.height());
    // Two triangles split the rectangle along the diagonal from (0, 0) to (w, h).
    points[0].set(0, 0);
    points[1].set(w, 0);
    points[2].set(w, h);
    points[3].set(0, 0);
    points[4].set(w, h);
    points[5].set(0, h);
    material_.setProvider(source);
    // Taps are spaced in proportion to the blur: a sigma of 4 along (1, 0) gives a step of (3, 0)
    // texels. The direction is not normalised here, so a longer vector would widen the step.
    const double step = 0.75 * sigma;
    material_.values[0] = w;
    material_.values[1] = h;
    material_.values[2] = float(direction.x() * step);
    material_.values[3] = float(direction.y() * step);
    markDirty(DirtyGeometry | DirtyMaterial);
}

} // namespace veltrin::glass
