/*
 * Builds rounded shapes as plain point lists and blends between two of them. Construction rounds
 * the corners first, then scales the ring into the unit square with a fixed turning direction, and
 * the later steps rely on both. Resampling turns such a ring into evenly spaced points from a
 * common start, so a morph can pair points by index and blend them. Finished shapes and morphs
 * from the circle are kept in process-wide tables, each behind its own mutex.
 */
#include "veltrin/lists/rounded_polygon.h"

#include <QLineF>
#include <QMutex>
#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace veltrin::lists {

namespace {

// Twelve steps put 13 points on a rounded corner, both tangent points included.
constexpr int kArcSteps = 12;

double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }
double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }
double length(QPointF a) { return std::hypot(a.x(), a.y()); }

// Corner i rounded into points from the tangent on the edge coming in to
// the tangent on the edge going out.
void appendCorner(QList<QPointF> &out, QPointF prev, QPointF corner, QPointF next, double radius) {
    const QPointF toPrev = prev - corner;
    const QPointF toNext = next - corner;
    const double lp = length(toPrev);
    const double ln = length(toNext);
    // A zero radius or a neighbour on the same spot leaves the corner as one point; the latter
    // would otherwise divide by a zero length below.
    if (radius <= 0 || lp <= 0 || ln <= 0) {
        out.append(corner);
        return;
    }
    const QPointF u = toPrev / lp;
    const QPointF v = toNext / ln;
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
    const double angle = std::acos(std::clamp(dot(u, v), -1.0, 1.0));
    // A straight corner has no usable bisector, since u + v is nearly zero, and a folded one has a
    // half-angle tangent near zero to divide by.
    if (angle <= 1e-6 || angle >= M_PI - 1e-6) {
        out.append(corner);
        return;
    }
    const double tanHalf = std::tan(angle / 2);
    double d = radius / tanHalf;
    // The tangent points sit d along each edge. Stopping at half the shorter edge keeps the arcs
    // of neighbouring corners from overlapping: at a right angle with edges of 1, a radius of 0.8
    // asks for d = 0.8 and gets 0.5.
    d = std::min(d, std::min(lp, ln) / 2);
    // The radius is worked out again from the shortened d, or the arc would no longer touch both
    // edges.
    const double r = d * tanHalf;
    const QPointF start = corner + u * d;
    const QPointF end = corner + v * d;
    QPointF bisector = u + v;
    bisector /= length(bisector);
    const QPointF centre = corner + bisector * (r / std::sin(angle / 2));
    double a0 = std::atan2(start.y() - centre.y(), start.x() - centre.x());
    double a1 = std::atan2(end.y() - centre.y(), end.x() - centre.x());
    double sweep = a1 - a0;
    // Brings the sweep to the short way round, across the jump of atan2 at pi: from 3.0 to -3.0
    // the difference is -6.0, which becomes about 0.28.
    while (sweep > M_PI)
        sweep -= 2 * M_PI;
    while (sweep < -M_PI)
        sweep += 2 * M_PI;
    for (int step = 0; step <= kArcSteps; ++step) {
        const double a = a0 + sweep * step / kArcSteps;
        out.append(centre + QPointF(std::cos(a), std::sin(a)) * r);
    }
}

// Shoelace sum over the closed ring, the last point paired with the first. Only its sign matters
// to normalised(), which reads the turning direction from it.
double signedArea(const QList<QPointF> &points) {
    double area = 0;
    for (qsizetype i = 0; i < points.size(); ++i)
        area += cross(points[i], points[(i + 1) % points.size()]);
    return area / 2;
}

QList<QPointF> normalised(QList<QPointF> points) {
    // Each point enters the box with a tiny size, because QRectF treats a rectangle of zero width
    // and height as null and united() would ignore it.
    QRectF box;
    for (const QPointF &p : points)
        box = box.isNull() ? QRectF(p, QSizeF(1e-9, 1e-9)) : box.united(QRectF(p, QSizeF(1e-9, 1e-9)));
    // One divisor for both axes keeps the proportions: a shape 2 wide and 1 high spans 0 to 1
    // across and 0.25 to 0.75 down.
    const double side = std::max(box.width(), box.height());
    const QPointF centre = box.center();
    for (QPointF &p : points)
        p = (p - centre) / side + QPointF(0.5, 0.5);
    // Clockwise on a y-down canvas: a positive shoelace sum.
    if (signedArea(points) < 0)
        std::reverse(points.begin(), points.end());
    return points;
}

QList<QPointF> resampled(const QList<QPointF> &outline, int count) {
    const qsizetype n = outline.size();
    QList<QPointF> out;
    if (n < 2 || count <= 0)
        return out;
    // Where the outline crosses the ray up from the centre: the start.
    const QPointF centre(0.5, 0.5);
    qsizetype startEdge = 0;
    double startT = 0;
    double bestY = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = outline[i];
        const QPointF b = outline[(i + 1) % n];
        // Skips edges with both ends on one side of the centre line, and vertical ones, which
        // would divide by zero below; the edges next to a vertical one still supply its end
        // points.
        if ((a.x() - centre.x()) * (b.x() - centre.x()) > 0 || a.x() == b.x())
            continue;
        const double t = (centre.x() - a.x()) / (b.x() - a.x());
        if (t < 0 || t > 1)
            continue;
        const double y = a.y() + (b.y() - a.y()) * t;
        // Of several crossings above the centre the topmost wins. With none, the start stays at
        // the outline's first point.
        if (y < centre.y() && y < bestY) {
            bestY = y;
            startEdge = i;
            startT = t;
        }
    }
    QList<QPointF> ring;
    ring.reserve(n + 1);
    const QPointF startPoint = outline[startEdge] + (outline[(startEdge + 1) % n] - outline[startEdge]) * startT;
    ring.append(startPoint);
    // Runs from the end of the start edge round to its beginning, so the start point appended
    // after it closes the ring and the start edge is split in two.
    for (qsizetype k = 1; k <= n; ++k)
        ring.append(outline[(startEdge + k) % n]);
    ring.append(startPoint);
    double total = 0;
    QList<double> lengths;
    for (qsizetype i = 0; i + 1 < ring.size(); ++i) {
        lengths.append(QLineF(ring[i], ring[i + 1]).length());
        total += lengths.back();
    }
    qsizetype segment = 0;
    double walked = 0;
    for (int k = 0; k < count; ++k) {
        // Dividing by count rather than count - 1 leaves the last point one step short of the
        // start, so it is not doubled: four points lie at 0, 1/4, 1/2 and 3/4 of the length.
        const double at = total * k / count;
        // The distance only grows with k, so segment and walked carry over and the ring is walked
        // once.
        while (segment + 1 < lengths.size() && walked + lengths[segment] < at) {
            walked += lengths[segment];
            ++segment;
        }
        // A segment can have zero length, as when the start falls exactly on a corner.
        const double part = lengths[segment] > 0 ? (at - walked) / lengths[segment] : 0;
        out.append(ring[segment] + (ring[segment + 1] - ring[segment]) * std::clamp(part, 0.0, 1.0));
    }
    return out;
}

QPainterPath pathOf(const QList<QPointF> &points) {
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.closeSubpath();
    return path;
}

QPointF polar(double radius, double angle) { return {radius * std::cos(angle), radius * std::sin(angle)}; }

} // namespace

// Corners beyond the end of the radii list stay sharp. Rounding comes before scaling, so the radii
// are measured in the same units as the corners.
RoundedPolygon::RoundedPolygon(const QList<QPointF> &corners, const QList<double> &radii) {
    QList<QPointF> points;
    const qsizetype n = corners.size();
    for (qsizetype i = 0; i < n; ++i)
        appendCorner(points, corners[(i + n - 1) % n], corners[i], corners[(i + 1) % n],
                     i < radii.size() ? radii[i] : 0.0);
    outline_ = normalised(std::move(points));
}

RoundedPolygon RoundedPolygon::star(int points, double innerRadius, double outerRounding, double innerRounding,
                                    double startAngle) {
    QList<QPointF> corners;
    QList<double> radii;
    for (int i = 0; i < points; ++i) {
        const double outer = startAngle + 2 * M_PI * i / points;
        corners.append(polar(1.0, outer));
        radii.append(outerRounding);
        // Inner corners lie halfway between two outer ones: with 4 points the outer ones are 90
        // degrees apart and the inner ones 45 degrees further on.
        corners.append(polar(innerRadius, outer + M_PI / points));
        radii.append(innerRounding);
    }
    return {corners, radii};
}

RoundedPolygon RoundedPolygon::regular(int corners, double rounding, double startAngle) {
    QList<QPointF> points;
    QList<double> radii;
    for (int i = 0; i < corners; ++i) {
        points.append(polar(1.0, startAngle + 2 * M_PI * i / corners));
        radii.append(rounding);
    }
    return {points, radii};
}

// With 96 corners the straight edges stray from the true circle by only about 0.05 % of the
// radius, so no rounding is needed.
RoundedPolygon RoundedPolygon::circle() { return regular(96, 0.0); }

QPainterPath RoundedPolygon::path() const { return pathOf(outline_); }

QList<QPointF> RoundedPolygon::resample(int count) const { return resampled(outline_, count); }

RoundedPolygonPtr shapeOf(ShapeKind kind) {
    static QMutex mutex;
    // Indexed by the enum's value, so the size must cover every ShapeKind; a new kind beyond these
    // 16 needs a larger array here and in morphFromCircle().
    static std::array<RoundedPolygonPtr, 16> made;
    const QMutexLocker lock(&mutex);
    RoundedPolygonPtr &slot = made[size_t(kind)];
    if (slot)
        return slot;
    const auto make = [kind]() -> RoundedPolygon {
        switch (kind) {
        case ShapeKind::circle:
            return RoundedPolygon::circle();
        case ShapeKind::cookie4:
            // Starting at -45 degrees puts the four outer corners on the diagonals instead of at
            // the top and sides.
            return RoundedPolygon::star(4, 0.62, 0.42, 0.1, -M_PI / 4);
        case ShapeKind::cookie6:
            return RoundedPolygon::star(6, 0.75, 0.32, 0.1);
        case ShapeKind::cookie7:
            return RoundedPolygon::star(7, 0.78, 0.28, 0.1);
        case ShapeKind::cookie9:
            return RoundedPolygon::star(9, 0.82, 0.22, 0.08);
        case ShapeKind::cookie12:
            return RoundedPolygon::star(12, 0.86, 0.16, 0.06);
        case ShapeKind::sunny:
            return RoundedPolygon::star(8, 0.8, 0.12, 0.02);
        case ShapeKind::verySunny:
            return RoundedPolygon::star(8, 0.66, 0.1, 0.02);
        case ShapeKind::clover8:
            return RoundedPolygon::star(8, 0.6, 0.28, 0.0);
        case ShapeKind::softBurst:
            return RoundedPolygon::star(10, 0.82, 0.1, 0.06);
        case ShapeKind::puffy:
            return RoundedPolygon::star(6, 0.84, 0.4, 0.04, 0.0);
        case ShapeKind::puffyDiamond:
            return RoundedPolygon::star(4, 0.72, 0.22, 0.3);
        case ShapeKind::pentagon:
            return RoundedPolygon::regular(5, 0.22);
        case ShapeKind::gem:
            return {{{0, -1}, {0.82, -0.5}, {0.95, 0.3}, {0, 1}, {-0.95, 0.3}, {-0.82, -0.5}},
                    {0.2, 0.2, 0.3, 0.3, 0.3, 0.2}};
        case ShapeKind::clamShell:
            return {{{-0.45, -0.95}, {0.45, -0.95}, {1, -0.1}, {0.6, 0.85}, {-0.6, 0.85}, {-1, -0.1}},
                    {0.25, 0.25, 0.3, 0.35, 0.35, 0.3}};
        case ShapeKind::flower:
            return RoundedPolygon::star(8, 0.72, 0.3, 0.1);
        }
        return RoundedPolygon::circle();
    };
    slot = std::make_shared<const RoundedPolygon>(make());
    return slot;
}

Morph::Morph(const RoundedPolygon &from, const RoundedPolygon &to)
    : from_(from.resample(kMorphSamples)), to_(to.resample(kMorphSamples)) {
    // Turn the second ring so that, summed over every pair, the points
    // travel least: a morph that does not twist.
    const qsizetype n = to_.size();
    // Without two rings of equal length there are no pairs to compare; resampling returns an empty
    // ring for an outline of fewer than two points.
    if (n == 0 || from_.size() != n)
        return;
    qsizetype bestShift = 0;
    double best = std::numeric_limits<double>::infinity();
    for (qsizetype shift = 0; shift < n; ++shift) {
        double sum = 0;
        // Squared distances only add up, so a shift is dropped once its sum reaches the best so
        // far.
        for (qsizetype i = 0; i < n && sum < best; ++i) {
            const QPointF d = from_[i] - to_[(i + shift) % n];
            sum += dot(d, d);
        }
        if (sum < best) {
            best = sum;
            bestShift = shift;
        }
    }
    // Afterwards equal indices belong together, as outlineAt() expects: with a best shift of 3,
    // the old to_[3] becomes to_[0].
    std::rotate(to_.begin(), to_.begin() + bestShift, to_.end());
}

// Progress is not clamped: 0.5 gives the midpoints, and values outside 0 to 1 carry the points
// beyond either shape.
QList<QPointF> Morph::outlineAt(double progress) const {
    QList<QPointF> out;
    out.reserve(from_.size());
    for (qsizetype i = 0; i < from_.size(); ++i)
        out.append(from_[i] + (to_[i] - from_[i]) * progress);
    return out;
}

QPainterPath Morph::pathAt(double progress) const { return pathOf(outlineAt(progress)); }

std::shared_ptr<const Morph> morphFromCircle(ShapeKind kind) {
    static QMutex mutex;
    static std::array<std::shared_ptr<const Morph>, 16> made;
    // Held while shapeOf() takes its own mutex. The order is always this one first, as shapeOf()
    // never calls back here.
    const QMutexLocker lock(&mutex);
    std::shared_ptr<const Morph> &slot = made[size_t(kind)];
    if (!slot)
        slot = std::make_shared<const Morph>(*shapeOf(ShapeKind::circle), *shapeOf(kind));
    return slot;
}

QList<QPointF> posed(const QList<QPointF> &unit, QPointF centre, double size, double rotation) {
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    QList<QPointF> out;
    out.reserve(unit.size());
    for (const QPointF &p : unit) {
        const QPointF d = (p - QPointF(0.5, 0.5)) * size;
        // A positive rotation turns clockwise on a y-down canvas: with size 100 and a quarter
        // turn, (1, 0.5) lands 50 below the centre.
        out.append(centre + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c));
    }
    return out;
}

} // namespace veltrin::lists
