#pragma once

// Rounded superellipses: rectangles whose corners have continuous
// curvature. Each corner is described as two octants (one per side): a
// superellipse arc from the middle of the side to a joint point, continued
// by a circular arc to the corner's 45-degree point. The same numbers drive
// the shape geometry (ShapeItem) and, later, the glass programs.

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <utility>

namespace veltrin {

// Octant-local coordinates: origin at the centre of a square of the side's
// half extent, x along the side from its middle, y across it from the
// centre. All zero for a missing curve (radius not above 0.001).
struct Octant {
    QPointF center;
    QPointF joint;
    double n = 0;
    double radius = 0;
    bool isZero() const { return n == 0 && radius == 0 && joint.isNull() && center.isNull(); }
};

// Four circular corner radii, logical pixels.
struct RadiusSet {
    double topLeft = 0;
    double topRight = 0;
    double bottomLeft = 0;
    double bottomRight = 0;
    bool operator==(const RadiusSet &) const = default;
    RadiusSet scaled(double t) const { return {topLeft * t, topRight * t, bottomLeft * t, bottomRight * t}; }
    static RadiusSet lerp(const RadiusSet &a, const RadiusSet &b, double t);
};

// The radius sets the screens use.
namespace AppRadius {
inline RadiusSet all(double r) { return {r, r, r, r}; }
// The sheet top: 28 on the two top corners.
inline RadiusSet top() { return {28, 28, 0, 0}; }
inline RadiusSet vertical(double top, double bottom) { return {top, top, bottom, bottom}; }
} // namespace AppRadius

// (n, s) for side length / radius = ratio, with s = 1 - 1/k of the fit.
std::pair<double, double> octantFit(double ratio);
Octant superellipseOctant(double halfExtent, double radius);
// W.n, W.joint.x, W.joint.y, W.radius, H.n, H.joint.x, H.joint.y, H.radius,
// W.center.x, W.center.y, H.center.x, H.center.y.
std::array<double, 12> cornerCurve(double halfWidth, double halfHeight, double radius);
// Twelve values per corner: top-left, top-right, bottom-right, bottom-left.
std::array<double, 48> liquidGlassCornerCurves(const QSizeF &size, const RadiusSet &radii);

// Radii no larger than the shape allows: each at most half the shorter side
// (a pill), negative ones as 0.
RadiusSet clampRadii(const QSizeF &size, const RadiusSet &radii);

// The outline of the rounded superellipse over `rect`, clockwise from the
// middle of the top side; `segments` points per arc.
QList<QPointF> superellipseOutline(const QRectF &rect, const RadiusSet &radii, int segments = 12);
// The same outline as a closed path (a plain rectangle when it has no
// points).
QPainterPath superellipsePath(const QRectF &rect, const RadiusSet &radii, int segments = 12);

} // namespace veltrin
