/*
 * Draws a switch as two filled shapes, a centred track and a thumb on top, in a single scene graph
 * node. Setters store a value and, if it differs, pass through touch(), which schedules a repaint
 * and tells bindings that the derived rectangles, colours and shadows may have moved with it. The
 * drawing and the readable properties compute from the same functions, so QML sees the thumb as it
 * is painted.
 */
#include "veltrin/controls/switch_visual.h"

#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/superellipse.h"

#include <QGuiApplication>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>
#include <cmath>
#include <numbers>

namespace veltrin::controls {

namespace {
double lerp(double a, double b, double t) { return a + (b - a) * t; }

QColor blend(const QColor &a, const QColor &b, double t) {
    // Colour components outside 0 to 1 are invalid for fromRgbF, so the weight is limited before
    // mixing. Alpha is mixed like the other channels.
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF(), t)), float(lerp(a.greenF(), b.greenF(), t)),
                            float(lerp(a.blueF(), b.blueF(), t)), float(lerp(a.alphaF(), b.alphaF(), t)));
}
} // namespace

SwitchVisual::SwitchVisual(QQuickItem *parent) : QQuickItem(parent), rightToLeft_(QGuiApplication::isRightToLeft()) {
    // Without this flag the scene graph would not call updatePaintNode().
    setFlag(ItemHasContents);
    // Leaves 4 px beside and 8 px above and below the track, so a fully pressed 40 x 40 thumb at
    // either end just fits the width.
    setImplicitSize(60, 48);
}

void SwitchVisual::touch() {
    update();
    emit changed();
}

// Equal values return without a signal, so a binding that writes back the same value causes
// neither a repaint nor a notification loop.
#define VELTRIN_SET(field, value)                                                                                      \
    if (field != value) {                                                                                              \
        field = value;                                                                                                 \
        touch();                                                                                                       \
    }

void SwitchVisual::setToggle(double v) { VELTRIN_SET(toggle_, v) }
void SwitchVisual::setPress(double v) { VELTRIN_SET(press_, v) }
void SwitchVisual::setPosition(double v) { VELTRIN_SET(position_, v) }
void SwitchVisual::setRightToLeft(bool v) { VELTRIN_SET(rightToLeft_, v) }
void SwitchVisual::setTrackOff(const QColor &c) { VELTRIN_SET(trackOff_, c) }
void SwitchVisual::setTrackOn(const QColor &c) { VELTRIN_SET(trackOn_, c) }
void SwitchVisual::setThumbOff(const QColor &c) { VELTRIN_SET(thumbOff_, c) }
void SwitchVisual::setThumbOn(const QColor &c) { VELTRIN_SET(thumbOn_, c) }
void SwitchVisual::setPressLightens(bool v) { VELTRIN_SET(pressLightens_, v) }
void SwitchVisual::setLens(bool v) { VELTRIN_SET(lens_, v) }
void SwitchVisual::setShadowColor(const QColor &c){VELTRIN_SET(shadowColor_, c)}
#undef VELTRIN_SET

QRectF SwitchVisual::trackRect() const {
    return QRectF((width() - kTrackWidth) / 2, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
}

QRectF SwitchVisual::thumbRect() const { return thumbIn(trackRect(), toggle_, press_, position_, rightToLeft_); }

QRectF SwitchVisual::thumbIn(const QRectF &track, double toggle, double press, double position, bool rightToLeft) {
    // Only the travel is limited here; position stays free, so an overshooting curve can carry the
    // thumb slightly past its end.
    const double t = std::clamp(toggle, 0.0, 1.0);
    // Zero at both ends and 1 half-way. Unpressed, the thumb is 24 x 24 at toggle 0 and 34 x 22 at
    // 0.5; fully pressed, 40 x 40 and 50 x 38.
    const double s = std::sin(std::numbers::pi * t);
    const double restW = lerp(24, 34, s);
    const double restH = lerp(24, 22, s);
    const double w = lerp(restW, 40 + 10 * s, press);
    const double h = lerp(restH, 40 - 2 * s, press);
    // Centre distance from the starting edge: with the 52 x 32 track, 16 at position 0 and 16 + 20
    // = 36 at position 1. Right to left measures it from the right edge.
    const double along = track.height() / 2 + (track.width() - track.height()) * position;
    const double cx = rightToLeft ? track.right() - along : track.left() + along;
    return QRectF(cx - w / 2, track.center().y() - h / 2, w, h);
}

void SwitchVisual::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The rectangles are centred by the item's size, so a resize changes them without any setter
    // being called.
    touch();
}

QColor SwitchVisual::thumbColor() const {
    QColor color = blend(thumbOff_, thumbOn_, std::clamp(toggle_, 0.0, 1.0));
    const double press = std::clamp(press_, 0.0, 1.0);
    if (press <= 0) {
        return color;
    }
    // The lens wins over lightening: at press 0.25 the thumb keeps 0.75 of its alpha and its hue
    // is untouched.
    if (lens_) {
        color.setAlphaF(float(color.alphaF() * (1 - press)));
    } else if (pressLightens_) {
        color = blend(color, Qt::white, press);
    }
    return color;
}

QList<glass::BoxShadow> SwitchVisual::pressShadows() const {
    const double press = std::clamp(press_, 0.0, 1.0);
    if (press <= 0) {
        return {};
    }
    glass::BoxShadow shadow;
    shadow.color = shadowColor_;
    // Replaces the alpha of the shadow colour instead of scaling it: press 0.5 gives 0.1 whatever
    // alpha was set.
    shadow.color.setAlphaF(float(0.2 * press));
    shadow.offset = QPointF(0, 2);
    shadow.blurRadius = 6;
    return {shadow};
}

QSGNode *SwitchVisual::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    const double t = std::clamp(toggle_, 0.0, 1.0);
    const QRectF track = trackRect();
    const QRectF thumb = thumbRect();
    ShapeMesh mesh;
    // The track goes into the mesh first so that the thumb is painted over it.
    appendShape(mesh, superellipseOutline(track, AppRadius::all(1000)), blend(trackOff_, trackOn_, t), std::nullopt);
    appendShape(mesh, superellipseOutline(thumb, AppRadius::all(1000)), thumbColor(), std::nullopt);
    // The old node is null on the first call; later it is the one returned here, which is what
    // makes the cast valid.
    return setShapeMesh(static_cast<QSGGeometryNode *>(old), mesh);
}

} // namespace veltrin::controls
