/*
 * Samples rounded superellipses as point lists. Each rounded corner is two octants meeting on the
 * diagonal, one fitted to half the width and one to half the height, and each octant is a
 * superellipse arc followed by a circular arc. octantFit supplies the exponent and joint,
 * superellipseOctant solves the geometry, octantPoints samples it, and superellipseOutline mirrors
 * the samples into place. cornerCurve and liquidGlassCornerCurves pack the same octants into flat
 * arrays instead.
 */
#include "veltrin/ui/superellipse.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace veltrin {

namespace {

struct FitRow {
    double ratio, n, k;
};

// Rows must rise in ratio. octantFit's bound of 9 is the last of the ten intervals between these
// eleven rows, so a new row means changing it.
constexpr FitRow kFit[] = {
    {2.0, 2.0, 1.13276676},        {2.1, 2.18349805, 1.20311921}, {2.2, 2.33888662, 1.28698796},
    {2.3, 2.48660575, 1.36351941}, {2.4, 2.62226596, 1.44717976}, {2.5, 2.7514899, 1.53385819},
    {3.0, 3.36298265, 1.98288283}, {3.5, 4.08649929, 2.23811846}, {4.0, 4.85481134, 2.47563463},
    {4.5, 5.62945551, 2.72948597}, {5.0, 6.43023796, 2.98020421},
};

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// The points of one octant from the middle of its side to the 45-degree
// point, in octant-local coordinates.
QList<QPointF> octantPoints(const Octant &o, double a, int segments) {
    QList<QPointF> points;
    // The curve is x = a cos^(2/n), y = a sin^(2/n), so inverting x gives the joint's angle; the
    // clamp keeps the argument of acos in range.
    const double half = std::acos(std::pow(std::clamp(o.joint.x() / a, 0.0, 1.0), o.n / 2.0));
    for (int i = 0; i <= segments; ++i) {
        // theta from pi/2 (middle of the side) down to the joint.
        const double theta = M_PI_2 - (M_PI_2 - half) * i / segments;
        points.append(QPointF(a * std::pow(std::cos(theta), 2.0 / o.n), a * std::pow(std::sin(theta), 2.0 / o.n)));
    }
    const double b = a - o.radius * 0.2928932188134524;
    const double from = std::atan2(o.joint.y() - o.center.y(), o.joint.x() - o.center.x());
    double to = std::atan2(b - o.center.y(), b - o.center.x());
    // atan2 jumps by a full turn at pi; bringing the two angles within half a turn makes the arc
    // take the short way round.
    while (to - from > M_PI)
        to -= 2 * M_PI;
    while (from - to > M_PI)
        to += 2 * M_PI;
    for (int i = 1; i <= segments; ++i) {
        const double phi = from + (to - from) * i / segments;
        points.append(o.center + QPointF(std::cos(phi), std::sin(phi)) * o.radius);
    }
    return points;
}

} // namespace

RadiusSet RadiusSet::lerp(const RadiusSet &a, const RadiusSet &b, double t) {
    // Qualified because the plain name would find this member function instead of the helper.
    return {veltrin::lerp(a.topLeft, b.topLeft, t), veltrin::lerp(a.topRight, b.topRight, t),
            veltrin::lerp(a.bottomLeft, b.bottomLeft, t), veltrin::lerp(a.bottomRight, b.bottomRight, t)};
}

std::pair<double, double> octantFit(double x) {
    double n, k;
    if (x > 5.0) {
        n = 6.43023796 + 1.559599389 * (x - 5);
        k = 2.98020421 + 0.522807185 * (x - 5);
    } else {
        int i = 9;
        for (int j = 0; j <= 9; ++j) {
            if (x <= kFit[j + 1].ratio) {
                i = j;
                break;
            }
        }
        // A ratio below 2 gives a negative fraction, held at 0 so that the first row applies; 2.05
        // gives 0.5 and n = 2.0917.
        const double t = std::max(0.0, (x - kFit[i].ratio) / (kFit[i + 1].ratio - kFit[i].ratio));
        n = lerp(kFit[i].n, kFit[i + 1].n, t);
        k = lerp(kFit[i].k, kFit[i + 1].k, t);
    }
    return {n, 1 - 1 / k};
}

Octant superellipseOctant(double a, double r) {
    if (r <= 0.001) {
        return {};
    }
    const auto [n, s] = octantFit(2 * a / r);
    const QPointF joint(s * a, std::pow(1 - std::pow(s, n), 1 / n) * a);
    // The curve's normal at the joint meets the diagonal at (c, c), and the distance from there to
    // (b, b) becomes the arc's radius. With a = r = 20, n is 2, c is 0 and the radius comes to 20,
    // a plain circle.
    const double h = std::pow(joint.x() / joint.y(), n - 1);
    const double b = a - r * 0.2928932188134524;
    const double c = (joint.x() - joint.y() * h) / (1 - h);
    const double radius = (b - c) * std::sqrt(2.0);
    const QPointF m = QPointF(b, b) - joint;
    const double mLength = std::hypot(m.x(), m.y());
    const QPointF mid = (joint + QPointF(b, b)) / 2;
    const double along = std::sqrt(std::max(radius * radius - mLength * mLength / 4, 0.0));
    // Two centres fit this radius and chord; this picks the one on the side towards the origin.
    const QPointF center = mLength > 0 ? mid + QPointF(m.y(), -m.x()) / mLength * along : mid;
    return {center, joint, n, radius};
}

std::array<double, 12> cornerCurve(double halfWidth, double halfHeight, double r) {
    const Octant w = superellipseOctant(halfWidth, r);
    const Octant h = superellipseOctant(halfHeight, r);
    return {w.n,         w.joint.x(), w.joint.y(),  w.radius,     h.n,          h.joint.x(),
            h.joint.y(), h.radius,    w.center.x(), w.center.y(), h.center.x(), h.center.y()};
}

std::array<double, 48> liquidGlassCornerCurves(const QSizeF &size, const RadiusSet &radii) {
    std::array<double, 48> out{};
    // Clockwise order, with bottom right before bottom left, unlike the order in which RadiusSet
    // is filled elsewhere here.
    const double corners[] = {radii.topLeft, radii.topRight, radii.bottomRight, radii.bottomLeft};
    for (int i = 0; i < 4; ++i) {
        const auto curve = cornerCurve(size.width() / 2, size.height() / 2, corners[i]);
        std::copy(curve.begin(), curve.end(), out.begin() + i * 12);
    }
    return out;
}

RadiusSet clampRadii(const QSizeF &size, const RadiusSet &radii) {
    // In a 100 x 40 rectangle a radius of 30 becomes 20. The floor of 0 keeps the bounds of
    // std::clamp in order for a negative size.
    const double limit = std::max(0.0, std::min(size.width(), size.height()) / 2);
    const auto fit = [&](double r) { return std::clamp(r, 0.0, limit); };
    return {fit(radii.topLeft), fit(radii.topRight), fit(radii.bottomLeft), fit(radii.bottomRight)};
}

QList<QPointF> superellipseOutline(const QRectF &rect, const RadiusSet &given, int segments) {
    const RadiusSet radii = clampRadii(rect.size(), given);
    const QPointF c = rect.center();
    const double W = rect.width() / 2;
    const double H = rect.height() / 2;
    QList<QPointF> outline;
    struct Corner {
        double r, sx, sy;
        bool horizontalFirst;
    };
    // Clockwise from the middle of the top side (y grows downwards).
    const Corner corners[] = {{radii.topRight, 1, -1, true},
                              {radii.bottomRight, 1, 1, false},
                              {radii.bottomLeft, -1, 1, true},
                              {radii.topLeft, -1, -1, false}};
    for (const Corner &corner : corners) {
        const Octant horizontal = superellipseOctant(W, corner.r);
        const Octant vertical = superellipseOctant(H, corner.r);
        if (horizontal.isZero() || vertical.isZero()) {
            outline.append(QPointF(c.x() + corner.sx * W, c.y() + corner.sy * H));
            continue;
        }
        QList<QPointF> onTop;
        for (const QPointF &p : octantPoints(horizontal, W, segments)) {
            // The octant lives in a square of half side W, so H - W moves its top onto the
            // rectangle's edge. With W = 50, H = 20 and r = 10 both octants then end 47.07 across
            // and 17.07 down or up from the centre.
            onTop.append(QPointF(c.x() + corner.sx * p.x(), c.y() + corner.sy * (p.y() + H - W)));
        }
        QList<QPointF> onSide;
        for (const QPointF &p : octantPoints(vertical, H, segments)) {
            onSide.append(QPointF(c.x() + corner.sx * (p.y() + W - H), c.y() + corner.sy * p.x()));
        }
        QList<QPointF> &first = corner.horizontalFirst ? onTop : onSide;
        QList<QPointF> &second = corner.horizontalFirst ? onSide : onTop;
        outline.append(first);
        // Octants run from a side's middle to the diagonal, so the second is reversed to continue
        // clockwise, and its first point, shared with the other octant, is dropped.
        std::reverse(second.begin(), second.end());
        outline.append(second.mid(1));
    }
    return outline;
}

QPainterPath superellipsePath(const QRectF &rect, const RadiusSet &radii, int segments) {
    const QList<QPointF> points = superellipseOutline(rect, radii, segments);
    QPainterPath path;
    if (points.isEmpty()) {
        path.addRect(rect);
        return path;
    }
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

} // namespace veltrin
