/*
 * Draws a spinner as one triangle mesh of a faint full ring, a brighter fading arc and a round
 * head. The item joins its window's clock when it enters a scene; each tick stores the fraction of
 * the current second and requests a repaint, and the next paint turns that fraction into the arc's
 * start angle. The geometry is computed again on each paint from the item's size, colour and turn,
 * so no mesh state is kept between frames.
 */
#include "veltrin/controls/loading_ring.h"

#include "veltrin/ui/shape_geometry.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>
#include <cmath>
#include <numbers>

namespace veltrin::controls {

namespace {
using Vertex = QSGGeometry::ColoredPoint2D;

// The colour channels are multiplied by the alpha, the premultiplied form Qt Quick blends.
// Channels truncate while alpha rounds, so no channel exceeds it: opaque red at half alpha gives
// red 127, alpha 128.
Vertex vertex(QPointF p, const QColor &c, double alpha) {
    const double a = std::clamp(c.alphaF() * alpha, 0.0, 1.0);
    Vertex v;
    v.set(float(p.x()), float(p.y()), uchar(c.red() * a), uchar(c.green() * a), uchar(c.blue() * a),
          uchar(std::lround(255 * a)));
    return v;
}

struct Mesh : ShapeMesh {
    // Joins ring `a` and ring `b` (each `count` vertices, consecutive) into quads.
    void band(quint32 a, quint32 b, int count) {
        for (int i = 0; i + 1 < count; ++i) {
            indices << a + i << a + i + 1 << b + i << a + i + 1 << b + i + 1 << b + i;
        }
    }
};

// A stroked arc from `start` through `sweep` radians (clockwise on screen),
// with a half-pixel ramp on both edges; `alphaAt(f)` gives the alpha at the
// fraction f of the arc.
template <typename AlphaAt>
void appendArc(Mesh &mesh, QPointF centre, double radius, double width, double start, double sweep, const QColor &color,
               AlphaAt alphaAt) {
    // Segments are at most about 2 pixels long: radius 9 and a full turn give ceil(28.3) = 29
    // steps.
    const int steps = std::max(8, int(std::ceil(std::abs(sweep) * radius / 2)));
    // Width 2 puts the four rings at -1.5, -0.5, 0.5 and 1.5, so alpha passes one half exactly on
    // the stroke's edge. A width below 1 would make the two middle rings cross.
    const double offsets[4] = {-width / 2 - 0.5, -width / 2 + 0.5, width / 2 - 0.5, width / 2 + 0.5};
    const double edge[4] = {0, 1, 1, 0};
    // Indices count from here because the mesh may already hold earlier shapes.
    const quint32 base = quint32(mesh.vertices.size());
    for (int ring = 0; ring < 4; ++ring) {
        // One vertex more than there are steps; on a full ring the last falls on the first and
        // closes it.
        for (int i = 0; i <= steps; ++i) {
            const double f = double(i) / steps;
            const double angle = start + sweep * f;
            const double r = std::max(0.0, radius + offsets[ring]);
            const QPointF p = centre + QPointF(std::cos(angle) * r, std::sin(angle) * r);
            mesh.vertices << vertex(p, color, edge[ring] * alphaAt(f));
        }
    }
    for (int ring = 0; ring < 3; ++ring) {
        mesh.band(base + ring * (steps + 1), base + (ring + 1) * (steps + 1), steps + 1);
    }
}

void appendDot(Mesh &mesh, QPointF centre, double radius, const QColor &color) {
    const int steps = 24;
    const quint32 base = quint32(mesh.vertices.size());
    mesh.vertices << vertex(centre, color, 1);
    for (int ring = 0; ring < 2; ++ring) {
        const double r = radius + (ring == 0 ? -0.5 : 0.5);
        for (int i = 0; i <= steps; ++i) {
            const double angle = 2 * std::numbers::pi * i / steps;
            mesh.vertices << vertex(centre + QPointF(std::cos(angle), std::sin(angle)) * std::max(0.0, r), color,
                                    ring == 0 ? 1 : 0);
        }
    }
    // A fan from the centre fills the opaque disc; the band after it fades to the transparent
    // outer ring, which starts 25 vertices after the inner one.
    for (int i = 0; i < steps; ++i) {
        mesh.indices << base << base + 1 + i << base + 2 + i;
    }
    mesh.band(base + 1, base + 2 + steps, steps + 1);
}
} // namespace

LoadingRing::LoadingRing(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setImplicitSize(24, 24);
}

LoadingRing::~LoadingRing() {
    if (clock_) {
        clock_->remove(this);
    }
}

void LoadingRing::setColor(const QColor &color) {
    if (color_ != color) {
        color_ = color;
        update();
        emit colorChanged();
    }
}

// The minimum takes over below a side of 18.
double LoadingRing::strokeWidth(double side) { return std::max(side / 12, 1.5); }

// The stroke is centred on this radius, hence the subtraction: side 24 gives (20 - 2) / 2 = 9.
double LoadingRing::ringRadius(double side) { return (side * 5 / 6 - strokeWidth(side)) / 2; }

void LoadingRing::tick(double seconds) {
    turn_ = seconds - std::floor(seconds);
    update();
    emit turned();
}

void LoadingRing::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        if (clock_) {
            clock_->remove(this);
        }
        // The old clock is left first, since the pointer to it is lost here; without a window
        // there is no clock.
        clock_ = data.window ? AnimationClock::of(data.window) : nullptr;
        if (clock_) {
            clock_->add(this);
        }
    }
}

QSGNode *LoadingRing::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    Mesh mesh;
    const double side = std::min(width(), height());
    const double w = strokeWidth(side);
    const double r = ringRadius(side);
    if (r > 0) {
        const QPointF centre(width() / 2, height() / 2);
        const double full = 2 * std::numbers::pi;
        appendArc(mesh, centre, r, w, 0, full, color_, [](double) { return 0.12; });
        const double start = turn_ * full;
        // The tail is invisible at its start, 30 % half-way, full at the head.
        appendArc(mesh, centre, r, w, start, kCometSweep * full, color_,
                  [](double f) { return f < 0.5 ? 0.3 * f / 0.5 : 0.3 + 0.7 * (f - 0.5) / 0.5; });
        // The dot sits on the arc's end with half the stroke as radius, which rounds the comet's
        // head.
        const double head = start + kCometSweep * full;
        appendDot(mesh, centre + QPointF(std::cos(head), std::sin(head)) * r, w / 2, color_);
    }
    return setShapeMesh(static_cast<QSGGeometryNode *>(old), mesh);
}

} // namespace veltrin::controls
