#pragma once

// Rounded polygons for the empty-state pictures: star and regular polygons
// with circular corner rounding, normalised to the unit square (centre at
// 0.5, 0.5, the longer side 1), their outlines, and the morph between two
// shapes: both outlines resampled at equal arc lengths from the same
// bearing, the second's start turned to the sample that lies closest
// overall, and the points blended.

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <memory>

namespace veltrin::lists {

class RoundedPolygon {
public:
    // Corners given in order around the centre; each rounded with its own
    // radius (in the polygon's own units), never more than half an edge
    // allows.
    RoundedPolygon(const QList<QPointF> &corners, const QList<double> &radii);

    // n outer corners at radius 1 and n inner ones at `innerRadius`,
    // alternating, the first outer one at the top.
    static RoundedPolygon star(int points, double innerRadius, double outerRounding, double innerRounding,
                               double startAngle = -M_PI / 2);
    static RoundedPolygon regular(int corners, double rounding, double startAngle = -M_PI / 2);
    // The circle, as a polygon of many corners.
    static RoundedPolygon circle();

    // The outline in the unit square, clockwise on a y-down canvas, dense
    // enough to draw as straight segments.
    const QList<QPointF> &outline() const { return outline_; }
    QPainterPath path() const;
    // `count` points at equal arc lengths along the outline, the first
    // where the outline crosses the ray up from the centre.
    QList<QPointF> resample(int count) const;

private:
    QList<QPointF> outline_;
};

using RoundedPolygonPtr = std::shared_ptr<const RoundedPolygon>;

// The shape set of the pictures.
enum class ShapeKind {
    circle,
    cookie4,
    cookie6,
    cookie7,
    cookie9,
    cookie12,
    sunny,
    verySunny,
    clover8,
    softBurst,
    puffy,
    puffyDiamond,
    pentagon,
    gem,
    clamShell,
    flower,
};

// Made once per kind for the process, shared.
RoundedPolygonPtr shapeOf(ShapeKind kind);

// Samples per outline in a morph.
inline constexpr int kMorphSamples = 160;

// From `from` (progress 0) to `to` (progress 1).
class Morph {
public:
    Morph(const RoundedPolygon &from, const RoundedPolygon &to);
    QList<QPointF> outlineAt(double progress) const;
    QPainterPath pathAt(double progress) const;

private:
    QList<QPointF> from_;
    QList<QPointF> to_;
};

// The morph from the circle to the kind's shape, made once per kind.
std::shared_ptr<const Morph> morphFromCircle(ShapeKind kind);

// A unit-square outline placed at `centre`, `size` wide, turned by
// `rotation` radians about its middle.
QList<QPointF> posed(const QList<QPointF> &unit, QPointF centre, double size, double rotation);

} // namespace veltrin::lists
