/*
 * Works out how light falls on the edge of a pane from its size and corner radius. The light path
 * starts in turns(), which gives light by angle about the centre for one quarter of the pane;
 * sweepStops() mirrors that into a full circle for paintShine(), and uniforms() flattens it with
 * the band table into numbers for a shader program. The hairline takes its own path: lineNode()
 * fades its vertices with lineAlphaAt(), while paintLine() lays the same stops as a gradient, so
 * those two lists must change together. The struct's four strengths only scale these results.
 */
#include "veltrin/glass/rim_light.h"

#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/superellipse.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace veltrin::glass {

namespace {

// A point on the outline, measured in corner radii back from the pane's corner along the
// horizontal and vertical edges, with the light that falls there.
struct TurnRow {
    double along, down, lit;
};
// The rows run from the horizontal edge round the corner to the side: `along` never rises and
// `down` never falls, so the angles that turns() derives come out in ascending order.
constexpr TurnRow kTurnRows[] = {{1.53, 0.0, 0.68}, {1.0, 0.0, 0.48}, {0.3, 0.3, 0.38},
                                 {0.0, 1.0, 0.17},  {0.0, 1.5, 0.07}, {0.0, 2.0, 0.03}};

struct BandRow {
    double depth, lit, width;
};
// Each band starts where the one before ends, so the added rings neither overlap nor leave gaps.
// The last ends at 13/3 + 2/3 = 5, the value kDeepest repeats.
constexpr BandRow kBandRows[] = {{0, 1.0, 1.0 / 3},   {1.0 / 3, 0.7, 1.0 / 3},    {2.0 / 3, 0.47, 1.0 / 3},
                                 {1, 0.18, 2.0 / 3},  {5.0 / 3, 0.12, 2.0 / 3},   {7.0 / 3, 0.085, 2.0 / 3},
                                 {3, 0.065, 2.0 / 3}, {11.0 / 3, 0.045, 2.0 / 3}, {13.0 / 3, 0.035, 2.0 / 3}};
// The deepest band ends this far inside the outline.
constexpr double kDeepest = 5;

// A negative radius becomes a square corner and a rect deflated past nothing gives an empty path,
// so paintShine() can keep shrinking both without checks of its own.
QPainterPath outlineOf(const QRectF &rect, double radius) {
    if (rect.width() <= 0 || rect.height() <= 0) {
        return {};
    }
    return superellipsePath(rect, AppRadius::all(std::max(0.0, radius)));
}

QRectF deflated(const QRectF &rect, double by) { return rect.adjusted(by, by, -by, -by); }

} // namespace

LiquidGlassRim LiquidGlassRim::scale(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    return {end * t, corner * t, middle * t, shine * t};
}

// The values follow the field order: end, corner, middle, shine.
LiquidGlassRim LiquidGlassRim::menu(bool dark) {
    return dark ? LiquidGlassRim{0.27, 0.1, 0.02, 0.22} : LiquidGlassRim{0.25, 0.15, 0.09, 0.16};
}

LiquidGlassRim LiquidGlassRim::alert(bool dark) {
    return dark ? LiquidGlassRim{0.75, 0.1, 0.03, 0.22} : LiquidGlassRim{0.35, 0.22, 0.12, 0.16};
}

// The inner max keeps the upper bound from dropping below 0 for a negative size, which std::clamp
// does not allow. A 120 x 40 pane asked for radius 30 gets 20.
double LiquidGlassRim::roundOf(QSizeF size, double radius) {
    return std::clamp(radius, 0.0, std::max(0.0, std::min(size.width(), size.height()) / 2));
}

std::array<std::pair<double, double>, 8> LiquidGlassRim::turns(QSizeF size, double radius) {
    const double r = roundOf(size, radius);
    const double hw = size.width() / 2;
    const double hh = size.height() / 2;
    std::array<std::pair<double, double>, 8> out{};
    out[0] = {0.0, 1.0};
    double previous = 0;
    for (size_t i = 0; i < 6; ++i) {
        // Offsets from the centre, held at 0 once a row reaches past it. For 200 x 100 with r = 20
        // the first row gives x = 100 - 30.6 = 69.4 and y = 50, an angle of about 0.95; the fourth
        // gives (100, 30), about 1.28.
        const double x = hw - std::min(hw, kTurnRows[i].along * r);
        const double y = hh - std::min(hh, kTurnRows[i].down * r);
        previous = std::max(previous, std::atan2(x, y));
        out[i + 1] = {previous, kTurnRows[i].lit};
    }
    out[7] = {M_PI / 2, 0.0};
    return out;
}

QList<std::pair<double, double>> LiquidGlassRim::sweepStops(QSizeF size, double radius) {
    const auto t = turns(size, radius);
    QList<std::pair<double, double>> stops;
    const double full = 2 * M_PI;
    // Four quarters, alternately walked backwards and forwards: right middle to bottom centre,
    // left middle, top centre and back to the right. The later loops skip the index at which the
    // previous one stopped, so no joint is laid twice: 8 + 7 + 7 + 7 = 29 stops.
    for (int i = 7; i >= 0; --i) {
        stops.append({(M_PI / 2 - t[size_t(i)].first) / full, t[size_t(i)].second});
    }
    for (int i = 1; i < 8; ++i) {
        stops.append({(M_PI / 2 + t[size_t(i)].first) / full, t[size_t(i)].second});
    }
    for (int i = 6; i >= 0; --i) {
        stops.append({(3 * M_PI / 2 - t[size_t(i)].first) / full, t[size_t(i)].second});
    }
    for (int i = 1; i < 8; ++i) {
        stops.append({(3 * M_PI / 2 + t[size_t(i)].first) / full, t[size_t(i)].second});
    }
    return stops;
}

std::array<double, 40> LiquidGlassRim::uniforms(QSizeF size, double radius) const {
    const auto t = turns(size, radius);
    std::array<double, 40> u{};
    // Layout: 0-7 angles, 8-15 lights, 16-27 band ends, 28-39 band lights. Only the turn lights
    // carry `shine`, so a product of turn and band light is scaled once.
    for (size_t i = 0; i < 8; ++i) {
        u[i] = t[i].first;
        u[8 + i] = t[i].second * shine;
    }
    for (size_t i = 0; i < 9; ++i) {
        u[16 + i] = kBandRows[i].depth + kBandRows[i].width;
        u[28 + i] = kBandRows[i].lit;
    }
    // Nine bands fill twelve slots; the spare ones end at the deepest edge with no light, so the
    // ends never decrease and nothing is added.
    for (size_t i = 9; i < 12; ++i) {
        u[16 + i] = kDeepest;
        u[28 + i] = 0;
    }
    return u;
}

void LiquidGlassRim::paintShine(QPainter &painter, const QRectF &rect, double radius) const {
    const double r = roundOf(rect.size(), radius);
    if (rect.isEmpty() || shine <= 0) {
        return;
    }
    const auto stops = sweepStops(rect.size(), r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (const BandRow &band : kBandRows) {
        const double strength = shine * band.lit;
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        // The odd-even fill leaves just the strip between the two outlines. On a pane 8 high, the
        // band at 11/3 has an empty inner outline and fills to the centre, and the one at 13/3
        // draws nothing.
        ring.addPath(outlineOf(deflated(rect, band.depth), r - band.depth));
        ring.addPath(outlineOf(deflated(rect, band.depth + band.width), r - band.depth - band.width));
        // Qt's conical gradient runs counter-clockwise from its start angle;
        // the stops run clockwise on screen from the right middle, so each
        // position p is laid at 1 - p.
        QConicalGradient gradient(rect.center(), 0);
        for (const auto &[position, light] : stops) {
            QColor white(Qt::white);
            white.setAlphaF(float(std::min(strength * light, 1.0)));
            gradient.setColorAt(std::clamp(1 - position, 0.0, 1.0), white);
        }
        painter.fillPath(ring, gradient);
    }
    painter.restore();
}

double LiquidGlassRim::lineAlphaAt(QSizeF size, double radius, double x) const {
    const double r = roundOf(size, radius);
    // The cap of 0.4 keeps a below 1 - a, so the stops stay in order even for a circle, where r /
    // width is 0.5. With width 200 and r = 20, a is 0.1 and the stops lie at 0, 0.025, 0.1, 0.9,
    // 0.975 and 1.
    const double a = size.width() > 0 ? std::min(r / size.width(), 0.4) : 0.4;
    const std::array<std::pair<double, double>, 6> stops{
        {{0, end}, {a / 4, corner}, {a, middle}, {1 - a, middle}, {1 - a / 4, corner}, {1, end}}};
    x = std::clamp(x, 0.0, 1.0);
    for (size_t i = 1; i < stops.size(); ++i) {
        if (x <= stops[i].first) {
            const double span = stops[i].first - stops[i - 1].first;
            // A zero radius puts several stops at the same place; the later one is taken there
            // instead of dividing by zero.
            const double f = span > 0 ? (x - stops[i - 1].first) / span : 1;
            return stops[i - 1].second + (stops[i].second - stops[i - 1].second) * f;
        }
    }
    return end;
}

void LiquidGlassRim::paintLine(QPainter &painter, const QRectF &rect, double radius) const {
    if (rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    const double r = roundOf(rect.size(), radius);
    // Half the 0.67 pen width outward, so the inner edge of the stroke runs along the pane's
    // outline.
    const QPainterPath outline = outlineOf(rect.adjusted(-0.335, -0.335, 0.335, 0.335), r + 0.335);
    const double a = std::min(r / rect.width(), 0.4);
    QLinearGradient gradient(rect.left(), 0, rect.right(), 0);
    const auto black = [](double alpha) {
        QColor c(Qt::black);
        c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
        return c;
    };
    gradient.setColorAt(0, black(end));
    gradient.setColorAt(a / 4, black(corner));
    gradient.setColorAt(a, black(middle));
    gradient.setColorAt(1 - a, black(middle));
    gradient.setColorAt(1 - a / 4, black(corner));
    gradient.setColorAt(1, black(end));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(outline, QPen(QBrush(gradient), 0.67));
    painter.restore();
}

QSGGeometryNode *LiquidGlassRim::lineNode(QSGGeometryNode *old, const QRectF &rect, double radius) const {
    if (rect.width() <= 0 || rect.height() <= 0 || (end == 0 && corner == 0 && middle == 0)) {
        delete old;
        return nullptr;
    }
    const double r = roundOf(rect.size(), radius);
    // An opaque black stroke of the width just outside the outline (its
    // coverage in the vertex alpha), then each vertex's alpha scaled by the
    // gradient across the rect.
    ShapeMesh mesh;
    appendShape(mesh, superellipseOutline(rect, AppRadius::all(r)), Qt::transparent, ShapeStroke{Qt::black, 0.67, 1});
    // Vertices outside the rect give positions beyond 0..1, which lineAlphaAt() clamps to the end
    // alpha. Only alpha needs scaling because the stroke is black.
    for (auto &v : mesh.vertices) {
        const double f = lineAlphaAt(rect.size(), r, (v.x - rect.left()) / rect.width());
        v.a = uchar(std::lround(std::clamp(v.a * f, 0.0, 255.0)));
    }
    return setShapeMesh(old, mesh);
}

} // namespace veltrin::glass
