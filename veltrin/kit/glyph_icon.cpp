/*
 * Draws vector glyphs as triangle meshes in the Qt Quick scene graph, coloured, sized and filled
 * from an item's own settings or from the icon theme. A setter stores its value and calls
 * resolveLook(), which merges own value, theme and default and asks for a repaint or a new mesh.
 * New meshes go through polish: updatePolish() calls the subclass's place(), and updatePaintNode()
 * copies the result into the node's vertex buffer. Selection animation sits on top, driving fill
 * and scale from a per-window clock that the item joins while something is moving.
 */
#include "veltrin/kit/glyph_icon.h"
#include "veltrin/ui/shader_uniforms.h"

#include "veltrin/common/logger.h"
#include "veltrin/kit/glyph_catalogue.h"
#include "veltrin/kit/icon_theme.h"
#include "veltrin/kit/motion.h"
#include "veltrin/ui/theme.h"

#include <QGuiApplication>
#include <QPainterPathStroker>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace veltrin::kit {

namespace {

// Premultiplied colour as a uniform; the mesh carries only coverage.
class GlyphMaterial : public QSGMaterial {
public:
    // Coverage below 1 at the edges and translucent colours both need blending; without the flag
    // the renderer would treat the node as opaque.
    GlyphMaterial() { setFlag(Blending); }

    // The address of the one static object identifies the material class, which lets the renderer
    // reuse a single shader for all glyph nodes.
    QSGMaterialType *type() const override {
        static QSGMaterialType type;
        return &type;
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    // Zero tells the renderer that two materials are interchangeable, so nodes of equal colour can
    // share a batch. The cast holds because the renderer compares materials of the same type().
    int compare(const QSGMaterial *other) const override {
        const auto *o = static_cast<const GlyphMaterial *>(other);
        return o->color == color ? 0 : (o->color.rgba() < color.rgba() ? -1 : 1);
    }

    QColor color;
};

class GlyphShader : public QSGMaterialShader {
public:
    GlyphShader() {
        setShaderFileName(VertexStage, QStringLiteral(":/veltrin/kit/shaders/glyph.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/veltrin/kit/shaders/glyph.frag.qsb"));
    }

    bool updateUniformData(RenderState &state, QSGMaterial *next, QSGMaterial *previous) override {
        QByteArray *buffer = state.uniformData();
        bool changed = ui::writeMatrixAndOpacity(state, buffer);
        const auto *material = static_cast<GlyphMaterial *>(next);
        const auto *old = static_cast<GlyphMaterial *>(previous);
        // There is no previous material on the first draw with this shader, so the colour must
        // then be written whatever it is.
        if (!old || old->color != material->color) {
            const QColor c = material->color;
            const float a = float(c.alphaF());
            // Premultiplied form: opaque red at half alpha, (1, 0, 0, 0.5), is written as (0.5, 0,
            // 0, 0.5).
            const float rgba[4] = {float(c.redF()) * a, float(c.greenF()) * a, float(c.blueF()) * a, a};
            // A 64-byte matrix and a 4-byte opacity end at 68, and the next 16-byte boundary for a
            // vec4 is 80. The offset must agree with the uniform block in both shaders.
            std::memcpy(buffer->data() + 80, rgba, 16);
            changed = true;
        }
        return changed;
    }
};

QSGMaterialShader *GlyphMaterial::createShader(QSGRendererInterface::RenderMode) const { return new GlyphShader; }

// Vertex layout: x and y as position, then one float of coverage. updatePaintNode() writes its
// floats in this order. The set is static because QSGGeometry keeps a reference to it, not a copy.
const QSGGeometry::AttributeSet &meshAttributes() {
    static const QSGGeometry::Attribute attributes[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType, QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 1, QSGGeometry::FloatType, QSGGeometry::UnknownAttribute),
    };
    static const QSGGeometry::AttributeSet set = {2, 3 * sizeof(float), attributes};
    return set;
}

// Geometry and material are plain members, so they live and die with the node and no ownership
// flags are set. The index type is 32-bit to match the quint32 indices that are copied in
// bytewise.
class GlyphNode : public QSGGeometryNode {
public:
    GlyphNode() : geometry_(meshAttributes(), 0, 0, QSGGeometry::UnsignedIntType) {
        geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
        setGeometry(&geometry_);
        setMaterial(&material_);
    }
    QSGGeometry geometry_;
    GlyphMaterial material_;
};

} // namespace

// ---------------------------------------------------------------------------

MeshItem::MeshItem(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    // The default colour follows the scheme. (Connected here, the lambda
    // reaches the subclass's resolveLook once it is built.)
    if (Theme *theme = Theme::installed()) {
        connect(theme, &Theme::changed, this, [this] { resolveLook(); });
    }
    // During construction this reaches MeshItem's own version, not an override, so a subclass with
    // its own resolveLook() has to call it again from its constructor.
    resolveLook();
}

// The theme is attached once the QML creator has given the item its QML
// data: attached in the constructor, it went into data of its own that the
// creator then replaced, so it was lost (with that data) and a theme set on
// the icon itself was never read.
void MeshItem::classBegin() {
    QQuickItem::classBegin();
    attachTheme();
}

void MeshItem::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    // An item made in C++ has no classBegin: it reads its theme once shown.
    if (change == ItemSceneChange && data.window) {
        attachTheme();
    }
}

// Reached from both classBegin() and itemChange(); the first call wins and later ones return at
// once, so the signals are connected a single time.
void MeshItem::attachTheme() {
    if (theme_) {
        return;
    }
    theme_ = IconTheme::of(this);
    const auto look = [this] { resolveLook(); };
    for (auto signal :
         {&IconTheme::colorChanged, &IconTheme::sizeChanged, &IconTheme::opacityChanged, &IconTheme::fillChanged}) {
        connect(theme_, signal, this, look);
    }
    resolveLook();
}

void MeshItem::setColor(const QColor &color) {
    ownColor_ = color;
    resolveLook();
}

void MeshItem::resetColor() {
    ownColor_.reset();
    resolveLook();
}

// The item's own colour wins over the theme's, and the theme's over the default. The paint colour
// is set even when the colour is unchanged, since an override may then adjust it further.
void MeshItem::resolveLook() {
    const QColor color = ownColor_.value_or(theme_ ? theme_->color() : IconTheme::defaultColor());
    if (color != color_) {
        color_ = color;
        emit colorChanged();
    }
    setPaintColor(color_);
}

double MeshItem::themeSize() const { return theme_ ? theme_->size() : IconTheme::kDefaultSize; }
double MeshItem::themeOpacity() const { return theme_ ? theme_->opacity() : 1.0; }
double MeshItem::themeFill() const { return theme_ ? theme_->fill() : 0.0; }

void MeshItem::setPaintColor(const QColor &color) {
    if (color != paint_) {
        paint_ = color;
        update();
    }
}

// Polishing instead of building at once means that several changes before the next frame, such as
// glyph, size and direction, cost one call of place().
void MeshItem::meshChanged() { polish(); }

// Runs on the GUI thread before the scene graph syncs, so place() may read item properties freely.
// The dirty flag carries the news to updatePaintNode().
void MeshItem::updatePolish() {
    placement_ = place();
    meshDirty_ = true;
    update();
}

void MeshItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A plain move is handled by the item's transform; a new size shifts the centring offset that
    // is baked into the vertices.
    if (newGeometry.size() != oldGeometry.size()) {
        meshChanged();
    }
}

// Called while the GUI thread is blocked, which is why it can read the item's members. Colour and
// mesh are tracked apart, so a colour change leaves the vertex buffer alone.
QSGNode *MeshItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<GlyphNode *>(old);
    if (!node) {
        node = new GlyphNode;
        // A fresh node has empty geometry, so the current placement must be uploaded even if
        // nothing changed since the last one.
        meshDirty_ = true;
    }
    if (meshDirty_) {
        meshDirty_ = false;
        mesh_ = placement_.mesh;
        // Stands in for a null mesh: the buffers are allocated with zero vertices and indices, and
        // the glyph drawn before disappears.
        const GlyphMesh empty;
        const GlyphMesh &mesh = mesh_ ? *mesh_ : empty;
        QSGGeometry &g = node->geometry_;
        g.allocate(int(mesh.vertices.size()), int(mesh.indices.size()));
        auto *out = static_cast<float *>(g.vertexData());
        const float dx = float(placement_.offset.x());
        const float dy = float(placement_.offset.y());
        // Mirroring reflects x within the glyph's own width before the offset is added: with a
        // width of 24, a vertex at x = 3 lands at 21.
        const float flip = float(placement_.mirrorWidth);
        for (const GlyphMesh::Vertex &v : mesh.vertices) {
            *out++ = dx + (placement_.mirrored ? flip - v.x : v.x);
            *out++ = dy + v.y;
            *out++ = v.coverage;
        }
        if (!mesh.indices.empty()) {
            std::memcpy(g.indexDataAsUInt(), mesh.indices.data(), mesh.indices.size() * sizeof(quint32));
        }
        node->markDirty(QSGNode::DirtyGeometry);
    }
    if (node->material_.color != paint_) {
        node->material_.color = paint_;
        node->markDirty(QSGNode::DirtyMaterial);
    }
    return node;
}

// ---------------------------------------------------------------------------

GlyphIcon::GlyphIcon(QQuickItem *parent) : MeshItem(parent) {
    setImplicitSize(size_, size_);
    // The base constructor could not reach this class's version, so size, fill and opacity are
    // resolved here for the first time.
    resolveLook();
    connect(qGuiApp, &QGuiApplication::layoutDirectionChanged, this, [this] {
        if (!rightToLeft_) {
            // The application's direction has already switched when the signal arrives. With two
            // possible values, the earlier one is the opposite of the current one. An explicit
            // direction on the icon makes the signal irrelevant.
            directionMayHaveChanged(!rightToLeft());
        }
    });
}

// Accepts a GlyphRef or a glyph name; a value of another type clears the glyph. An unknown name
// also clears it, with a warning, while an empty string does so silently.
void GlyphIcon::setGlyph(const QVariant &glyph) {
    GlyphPtr next;
    if (glyph.canConvert<GlyphRef>() && glyph.metaType() == QMetaType::fromType<GlyphRef>()) {
        next = glyph.value<GlyphRef>().glyph();
    } else if (glyph.metaType() == QMetaType::fromType<QString>()) {
        next = catalogueGlyph(glyph.toString());
        if (!next && !glyph.toString().isEmpty()) {
            commonPrint().log(QStringLiteral("GlyphIcon: no glyph named ") + glyph.toString(), LogLevel::warning);
        }
    }
    // Must be stored before the overload runs, because that one looks at the stored type to decide
    // whether to keep a name or replace the value with a GlyphRef.
    glyphValue_ = glyph;
    setGlyph(next);
}

void GlyphIcon::setGlyph(GlyphPtr glyph) {
    // Comparing pointers is enough for named glyphs, as the catalogue hands out the same object
    // for a name.
    if (glyph == glyph_) {
        return;
    }
    // Mirroring depends on the glyph as well as on the direction, so it is read before the swap
    // and compared afterwards.
    const bool wasMirrored = mirrored();
    glyph_ = std::move(glyph);
    if (glyphValue_.metaType() != QMetaType::fromType<QString>()) {
        glyphValue_ = QVariant::fromValue(GlyphRef(glyph_));
    }
    emit glyphChanged();
    if (wasMirrored != mirrored()) {
        emit mirroredChanged();
    }
    meshChanged();
}

void GlyphIcon::setFill(double fill) {
    ownFill_ = fill;
    resolveLook();
}

void GlyphIcon::resetFill() {
    ownFill_.reset();
    resolveLook();
}

void GlyphIcon::setSize(double size) {
    // Negative sizes are ignored and the former size stays. Zero is accepted and leads place() to
    // return an empty placement.
    if (size < 0) {
        return;
    }
    ownSize_ = size;
    resolveLook();
}

void GlyphIcon::resetSize() {
    ownSize_.reset();
    resolveLook();
}

// Extends the base step, which has to come first because it settles color(). Each value is
// compared with the one in force, so a theme signal that changes nothing here emits nothing.
void GlyphIcon::resolveLook() {
    MeshItem::resolveLook();
    QColor paint = color();
    // The opacity goes into the paint colour and not into color(): an alpha of 0.8 under a theme
    // opacity of 0.5 paints at 0.4, while the property still reads 0.8.
    paint.setAlphaF(paint.alphaF() * std::clamp(themeOpacity(), 0.0, 1.0));
    setPaintColor(paint);
    const double size = ownSize_.value_or(themeSize());
    if (size != size_) {
        size_ = size;
        setImplicitSize(size, size);
        emit sizeChanged();
        meshChanged();
    }
    const double fill = ownFill_.value_or(themeFill());
    if (fill != fill_) {
        // Meshes differ by fill step, so a change within one step updates the property and its
        // signal but keeps the mesh. This spares an animated fill a rebuild on each frame.
        const bool crossesStep = glyphFillStep(fill) != glyphFillStep(fill_);
        fill_ = fill;
        emit fillChanged();
        if (crossesStep) {
            meshChanged();
        }
    }
}

bool GlyphIcon::rightToLeft() const {
    return rightToLeft_ ? *rightToLeft_ : QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

void GlyphIcon::setRightToLeft(bool rightToLeft) {
    const bool before = this->rightToLeft();
    rightToLeft_ = rightToLeft;
    directionMayHaveChanged(before);
}

void GlyphIcon::resetRightToLeft() {
    const bool before = rightToLeft();
    rightToLeft_.reset();
    directionMayHaveChanged(before);
}

// The caller passes the direction that held before its change. Signals go out when the effective
// direction differs, so setting explicitly what the application already uses is silent.
void GlyphIcon::directionMayHaveChanged(bool before) {
    if (before == rightToLeft()) {
        return;
    }
    // Worked out from the old direction, since mirrored() would already answer for the new one. A
    // glyph that does not follow text direction gives false on both sides and keeps its mesh.
    const bool wasMirrored = glyph_ && glyph_->matchTextDirection() && before;
    emit rightToLeftChanged();
    if (wasMirrored != mirrored()) {
        emit mirroredChanged();
        meshChanged();
    }
}

MeshItem::Placement GlyphIcon::place() {
    Placement placement;
    if (!glyph_ || size_ <= 0) {
        return placement;
    }
    placement.mesh = glyphMesh(*glyph_, fill_, size_);
    // Centres the glyph's square in the item: size 24 in a 40 by 40 item gives an offset of (8,
    // 8). An item smaller than the glyph gets a negative offset, so the glyph overhangs evenly.
    placement.offset = QPointF((width() - size_) / 2, (height() - size_) / 2);
    placement.mirrored = mirrored();
    placement.mirrorWidth = size_;
    return placement;
}

// ---------------------------------------------------------------------------

AnimatedGlyph::AnimatedGlyph(QQuickItem *parent) : GlyphIcon(parent) {}

// The clock holds a bare pointer to this item, so it must be removed before the item is gone.
AnimatedGlyph::~AnimatedGlyph() { leaveClock(); }

void AnimatedGlyph::componentComplete() {
    GlyphIcon::componentComplete();
    completed_ = true;
    apply();
}

// After completion this starts a run of progress_ towards 0 or 1, plus a pop in scale when turning
// on. A reversal midway starts from the current progress, so there is no jump.
void AnimatedGlyph::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    emit selectedChanged();
    if (!completed_) {
        // The starting state: no motion.
        progress_ = selected ? 1 : 0;
        apply();
        return;
    }
    runTarget_ = selected ? 1.0 : 0.0;
    runFrom_ = progress_;
    runStart_.reset();
    runPending_ = true;
    // A pop already under way is left to finish instead of being restarted.
    if (selected && !popping()) {
        popPending_ = true;
        popStart_.reset();
        emit poppingChanged();
    }
    // With reduced motion the end state is applied at once, and the pop queued just above is
    // withdrawn with its signal.
    if (Motion::instance()->reduced()) {
        progress_ = *runTarget_;
        runTarget_.reset();
        if (popPending_) {
            popPending_ = false;
            emit poppingChanged();
        }
        apply();
        return;
    }
    joinClock();
    // The run counts from the frame the change came in.
    if (clock_) {
        runStart_ = clock_->now();
        if (popPending_) {
            popStart_ = clock_->now();
            popPending_ = false;
        }
    }
}

// Progress moves linearly at one full range per kDuration, so a shorter way takes less time.
// Reversed at 0.4, a run to 0 has a distance of 0.4; after a tenth of kDuration it stands at 0.3,
// and it ends after four tenths.
void AnimatedGlyph::tick(double seconds) {
    if (runTarget_) {
        if (!runStart_) {
            runStart_ = seconds;
        }
        const double moved = (seconds - *runStart_) / kDuration;
        const double distance = std::abs(*runTarget_ - runFrom_);
        if (moved >= distance) {
            progress_ = *runTarget_;
            runTarget_.reset();
        } else {
            progress_ = runFrom_ + (*runTarget_ > runFrom_ ? moved : -moved);
        }
    }
    if (popPending_ || popStart_) {
        if (popPending_) {
            popStart_ = seconds;
            popPending_ = false;
        }
        pop_ = (seconds - *popStart_) / kDuration;
        if (pop_ >= 1) {
            pop_ = 0;
            popStart_.reset();
            emit poppingChanged();
        }
    }
    apply();
    // Checked after apply(), so the final state is on the item before it stops receiving ticks.
    if (!runTarget_ && !popping()) {
        leaveClock();
    }
}

// Easing is applied here and not stored, which keeps progress_ linear for runs that start midway.
// The pop is half a sine wave: scale 1 at the start, 1.1 at pop_ = 0.5 and back to 1.
void AnimatedGlyph::apply() {
    setFill(Curves::transform(Curves::EaseInOutCubic, progress_));
    setTransformOrigin(Center);
    setScale(popStart_ ? 1 + 0.1 * std::sin(M_PI * pop_) : 1.0);
}

// Clocks belong to windows, so the old one is left first. An unfinished run goes on from the
// progress reached, and its start time is cleared so that the new clock's first tick sets it.
void AnimatedGlyph::itemChange(ItemChange change, const ItemChangeData &data) {
    GlyphIcon::itemChange(change, data);
    if (change == ItemSceneChange) {
        leaveClock();
        if (runTarget_ || popping()) {
            runFrom_ = progress_;
            runStart_.reset();
            joinClock();
        }
    }
}

// Does nothing when already joined or while the item has no window, so callers need not check
// either.
void AnimatedGlyph::joinClock() {
    if (clock_ || !window()) {
        return;
    }
    clock_ = AnimationClock::of(window());
    clock_->add(this);
}

void AnimatedGlyph::leaveClock() {
    if (clock_) {
        clock_->remove(this);
        clock_.clear();
    }
}

// ---------------------------------------------------------------------------

CaptionIcon::CaptionIcon(QQuickItem *parent) : MeshItem(parent) { setImplicitSize(10, 10); }

void CaptionIcon::setGlyph(CaptionGlyph glyph) {
    if (glyph != glyph_) {
        glyph_ = glyph;
        emit glyphChanged();
        meshChanged();
    }
}

QPainterPath CaptionIcon::area(CaptionGlyph glyph, QSizeF size) {
    // Insetting by half the pen width keeps the outer edge inside the box and on whole units: in a
    // 10 by 10 box the line runs at 0.5 and covers 0 to 1.
    const QRectF r = QRectF(QPointF(), size).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPathStroker stroker;
    stroker.setWidth(1.0);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::FlatCap);
    const auto roundedOutline = [](const QRectF &rect) {
        QPainterPath path;
        path.addRoundedRect(rect, 1.0, 1.0);
        return path;
    };
    QPainterPath line;
    switch (glyph) {
    case Minimize: {
        // Puts the line in the middle of a unit row: height 10 gives y = 5.5, so the stroke covers
        // 5 to 6 exactly.
        const double y = std::floor(size.height() / 2) + 0.5;
        line.moveTo(0, y);
        line.lineTo(size.width(), y);
        break;
    }
    case Maximize:
        line = roundedOutline(r);
        break;
    case Restore: {
        // In a 10 by 10 box the front window's line spans x 0.5 to 7.5 and y 2.5 to 9.5; the back
        // one is the same shape moved 2 right and 2 up.
        const QRectF front = r.adjusted(0, 2, -2, 0);
        QPainterPath frontArea = stroker.createStroke(roundedOutline(front));
        QPainterPath clip;
        // The front window's outer bounds, stroke included. The back outline is kept only outside
        // them, so it looks covered and does not show through the hollow front.
        clip.addRect(front.adjusted(-0.5, -0.5, 0.5, 0.5));
        QPainterPath whole;
        // Reaches 2 units past the box on all sides, so subtracting the front from it leaves room
        // for the whole back outline.
        whole.addRect(QRectF(QPointF(-2, -2), size + QSizeF(4, 4)));
        const QPainterPath back =
            stroker.createStroke(roundedOutline(front.translated(2, -2))).intersected(whole.subtracted(clip));
        return frontArea.united(back);
    }
    case Close:
        stroker.setCapStyle(Qt::RoundCap);
        line.moveTo(r.topLeft());
        line.lineTo(r.bottomRight());
        line.moveTo(r.topRight());
        line.lineTo(r.bottomLeft());
        break;
    }
    QPainterPath out = stroker.createStroke(line);
    // Winding fill keeps the overlap where the two diagonals of Close cross filled; simplified()
    // then merges the strokes into an area without overlaps.
    out.setFillRule(Qt::WindingFill);
    return out.simplified();
}

MeshItem::Placement CaptionIcon::place() {
    Placement placement;
    // The drawing stays 10 by 10 whatever the item's size; a larger item just centres it.
    const QSizeF box(10, 10);
    placement.mesh = std::make_shared<const GlyphMesh>(triangulateArea(area(glyph_, box), 1.0));
    placement.offset = QPointF((width() - box.width()) / 2, (height() - box.height()) / 2);
    return placement;
}

// ---------------------------------------------------------------------------

GlyphRef Glyphs::named(const QString &name) const {
    GlyphPtr glyph = catalogueGlyph(name);
    if (!glyph && !name.isEmpty()) {
        commonPrint().log(QStringLiteral("Glyphs: no glyph named ") + name, LogLevel::warning);
    }
    return GlyphRef(std::move(glyph));
}

GlyphRef Glyphs::playPause(double t) const { return GlyphRef(AppGlyphs::playPause(t)); }

GlyphRef Glyphs::sidebar(double t) const { return GlyphRef(AppGlyphs::sidebar(t)); }

QStringList Glyphs::names() const { return catalogueNames(); }

} // namespace veltrin::kit
