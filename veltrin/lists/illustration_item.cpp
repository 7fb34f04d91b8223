/*
 * Paints the picture as a single mesh that is rebuilt in full on each repaint. The setters store a
 * value, signal it and request an update; updatePaintNode then reads picture, entrance and
 * progress, derives the poses and colours from them and appends the shapes back to front. No pose
 * is cached, so the glyph properties read by QML and the painted shapes follow from the same
 * entrance and progress.
 */
#include "veltrin/lists/illustration_item.h"

#include "veltrin/kit/glyph_icon.h"
#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/theme.h"

#include <QSGGeometryNode>
#include <cmath>
#include <mutex>
#include <random>

namespace veltrin::lists {

namespace {

QList<QPointF> shapeOutline(ShapeKind kind, double morph) {
    if (morph >= 1)
        return shapeOf(kind)->resample(kMorphSamples);
    return morphFromCircle(kind)->outlineAt(std::max(0.0, morph));
}

QList<QPointF> circleOutline(QPointF centre, double radius) {
    QList<QPointF> out;
    // Two steps per unit of radius, within 16..96: radius 5 gets 16 points, radius 30 gets 60, and
    // from 48 up it stays at 96.
    const int steps = std::clamp(int(radius * 2), 16, 96);
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * M_PI * i / steps;
        out.append(centre + QPointF(std::cos(a), std::sin(a)) * radius);
    }
    return out;
}

QColor withAlphaTimes(QColor colour, double factor) {
    colour.setAlphaF(float(std::clamp(colour.alphaF() * factor, 0.0, 1.0)));
    return colour;
}

} // namespace

int EmptyIllustrationCanvas::randomEntrance() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    const std::lock_guard lock(mutex);
    // Both bounds are included, so this relies on Spin and Orbit being the first and last
    // entrances. The lock is needed because drawing a number changes the shared generator.
    return std::uniform_int_distribution<int>(Illustrations::Spin, Illustrations::Orbit)(generator);
}

EmptyIllustrationCanvas::EmptyIllustrationCanvas(QQuickItem *parent) : QQuickItem(parent), entrance_(randomEntrance()) {
    setFlag(ItemHasContents, true);
    if (Theme *theme = Theme::installed())
        connect(theme, &Theme::changed, this, [this] {
            emit colorsChanged();
            update();
        });
}

void EmptyIllustrationCanvas::setIllustration(int illustration) {
    // QML can set any int; the value later indexes fixed arrays unchecked, so it is brought into
    // range here.
    illustration = std::clamp(illustration, 0, kIllustrationCount - 1);
    if (illustration == illustration_)
        return;
    illustration_ = illustration;
    emit illustrationChanged();
    // The error picture has its own palette, so a change of picture can change the colours too.
    emit colorsChanged();
    update();
}

void EmptyIllustrationCanvas::setEntrance(int entrance) {
    entrance = std::clamp(entrance, int(Illustrations::Spin), int(Illustrations::Orbit));
    if (entrance == entrance_)
        return;
    entrance_ = entrance;
    emit entranceChanged();
    // Progress itself is unchanged, but the glyph's scale, lift, fill and opacity depend on the
    // entrance and notify through this signal.
    emit progressChanged();
    update();
}

void EmptyIllustrationCanvas::setProgress(double progress) {
    if (progress == progress_)
        return;
    progress_ = progress;
    emit progressChanged();
    update();
}

QVariant EmptyIllustrationCanvas::glyph() const {
    return QVariant::fromValue(kit::GlyphRef(glyphOf(Illustration(illustration_))));
}

EmptyIllustrationCanvas::Palette EmptyIllustrationCanvas::palette() const {
    const Theme *theme = Theme::installed();
    if (!theme)
        return {Qt::lightGray, Qt::black, Qt::darkGray, Qt::gray, Qt::lightGray};
    const auto role = [theme](const char *name) { return theme->role(QString::fromLatin1(name)); };
    if (usesErrorPalette(Illustration(illustration_)))
        return {role("errorContainer"), role("onErrorContainer"), role("error"), role("error"), role("errorContainer")};
    return {role("primaryContainer"), role("onPrimaryContainer"), role("primary"), role("tertiary"),
            role("tertiaryContainer")};
}

QColor EmptyIllustrationCanvas::glyphColor() const {
    return withAlphaTimes(palette().onContainer, std::clamp(glyphOpacity(), 0.0, 1.0));
}

QSGNode *EmptyIllustrationCanvas::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<QSGGeometryNode *>(old);
    // Null on the first paint; later calls get back the node returned here and refill it.
    if (!node)
        node = newShapeMeshNode();
    ShapeMesh mesh;
    const double s = std::min(width(), height());
    const QPointF c(width() / 2, height() / 2);
    const Palette colours = palette();
    const IllustrationPoses pose = poses();
    const ShapeKind kind = backdropOf(Illustration(illustration_));
    // With no area the mesh stays empty and is still handed to the node below.
    if (s > 0) {
        const auto paintShape = [&](const ShapePose &shape, const QColor &colour, double size) {
            if (shape.scale <= 0 || colour.alpha() == 0)
                return;
            appendShape(mesh, posed(shapeOutline(kind, shape.morph), c, size * shape.scale, shape.rotation), colour,
                        std::nullopt);
        };
        paintShape(pose.halo, withAlphaTimes(colours.primary, 0.14 * pose.halo.opacity), 0.84 * s);
        paintShape(pose.front, colours.container, 0.72 * s);
        for (int i = 0; i < 3; ++i) {
            const AccentPose a = accentAt(Entrance(entrance_), i, progress_);
            if (a.scale <= 0)
                continue;
            const AccentSpec &spec = kAccents[i];
            // The offset is taken apart into radius and angle so that an entrance can swing the
            // accent around the centre. For a side of 200 the blob rests 0.4386 * 200, about 88,
            // from the centre, with a size m of 28.
            const double r0 = std::hypot(spec.offset.x(), spec.offset.y());
            const double theta = std::atan2(spec.offset.y(), spec.offset.x()) + a.angleOffset;
            const QPointF centre = c + QPointF(std::cos(theta), std::sin(theta)) * (s * a.distance * r0);
            const double m = s * spec.size * a.scale;
            switch (spec.accent) {
            case Accent::blob:
                appendShape(
                    mesh,
                    posed(shapeOf(ShapeKind::cookie4)->resample(kMorphSamples), centre, m, a.rotation + M_PI / 12),
                    colours.accentContainer, std::nullopt);
                break;
            case Accent::dot:
                appendShape(mesh, circleOutline(centre, m / 2), colours.accent, std::nullopt);
                break;
            case Accent::ring:
                appendShape(mesh, circleOutline(centre, m / 2), Qt::transparent,
                            ShapeStroke{colours.primary, 0.28 * m, -1});
                break;
            }
        }
    }
    setShapeMesh(node, mesh);
    return node;
}

} // namespace veltrin::lists
