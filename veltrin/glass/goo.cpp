/*
 * Builds outlines in which neighbouring rounded shapes melt together like drops. Signed distances
 * to two shapes are blended by a smooth minimum, and the blended shape's edge is where that field
 * is zero. For a row of pills, neck scans along the line between neighbours; for a pair, bridge
 * casts rays from the second shape's centre. The resulting filler polygons are united with the
 * plain shapes, and slivers are removed. Finished outlines go through one small cache shared by
 * both public outline functions, which has no lock, so they must be called from one thread.
 */
#include "veltrin/glass/goo.h"

#include "veltrin/ui/superellipse.h"

#include <QHash>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace veltrin::glass {

namespace {

double shortest(const QRectF &r) { return std::min(r.width(), r.height()); }
double longest(const QRectF &r) { return std::max(r.width(), r.height()); }

// Rounding by half the shorter side makes the ends full caps. Winding fill keeps overlapping pills
// solid when their paths are added together; odd-even fill would cut holes where they overlap.
QPainterPath pillOf(const QRectF &rect) {
    QPainterPath path = superellipsePath(rect, AppRadius::all(shortest(rect) / 2));
    path.setFillRule(Qt::WindingFill);
    return path;
}

void addPolygon(QPainterPath &path, const QList<QPointF> &points) {
    if (points.size() < 3) {
        return;
    }
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
}

// A boolean union can leave slivers of no area (two points and the way
// back); the outline is rebuilt without them.
QPainterPath withoutSlivers(const QPainterPath &path) {
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (const QPolygonF &polygon : path.toSubpathPolygons()) {
        double area = 0;
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
            area += polygon[i].x() * polygon[i + 1].y() - polygon[i + 1].x() * polygon[i].y();
        }
        // The sum is twice the signed area, so its absolute value ignores the direction of travel.
        // A closed triangle has four points, the first one repeated; a path out and back, (0,0)
        // (2,0) (0,0), has three and sums to 0.
        if (polygon.size() >= 4 && std::abs(area) > 1e-6) {
            out.addPolygon(polygon);
            out.closeSubpath();
        }
    }
    return out;
}

// Where a ray ends relative to shape a, by signed distance d and reach k: deep is d < -k, flowing
// is -k up to but not including k, clear is k or more.
enum class Reach { clear, flowing, deep };

// A small cache of finished outlines by their inputs: the goo surface and
// the popup morph ask again every frame while nothing moves.
constexpr qsizetype kCacheLimit = 64;
QHash<QByteArray, QPainterPath> &cache() {
    static QHash<QByteArray, QPainterPath> paths;
    return paths;
}
int hits = 0;

// Keys hold the raw bytes of the doubles, so a hit needs bit-identical inputs; a rectangle moved
// by a fraction of a pixel misses. The kind letter keeps rows and pairs apart. Two rectangles and
// one neck take 1 + 64 + 1 + 8 = 74 bytes.
QByteArray keyOf(char kind, std::initializer_list<double> values, const QList<QRectF> &rects = {},
                 const QList<double> &more = {}) {
    QByteArray key(1, kind);
    const auto put = [&key](double v) { key.append(reinterpret_cast<const char *>(&v), sizeof v); };
    for (double v : values) {
        put(v);
    }
    for (const QRectF &r : rects) {
        put(r.x());
        put(r.y());
        put(r.width());
        put(r.height());
    }
    key.append('|');
    for (double v : more) {
        put(v);
    }
    return key;
}

QPainterPath cached(const QByteArray &key, const std::function<QPainterPath()> &make) {
    auto &paths = cache();
    auto found = paths.constFind(key);
    if (found != paths.constEnd()) {
        ++hits;
        return *found;
    }
    // A full cache is emptied outright, with no ageing. While shapes move, nearly every frame adds
    // new keys, and this bounds what they can pile up to 64 outlines.
    if (paths.size() >= kCacheLimit) {
        paths.clear();
    }
    QPainterPath path = make();
    paths.insert(key, path);
    return path;
}

} // namespace

namespace goo {

int cacheHits() { return hits; }

// Negative inside, 0 on the edge, positive outside. For a 20 by 10 rectangle centred on the origin
// with r = 5, the point (12, 0) gives qx = 7 and qy = 0, hence 7 - 5 = 2; the centre gives -5. A
// radius above half the shorter side is cut down to it.
double roundedDistance(const QRectF &rect, QPointF p, double r) {
    const double rr = std::min(r, shortest(rect) / 2);
    const QPointF c = rect.center();
    const double qx = std::abs(p.x() - c.x()) - rect.width() / 2 + rr;
    const double qy = std::abs(p.y() - c.y()) - rect.height() / 2 + rr;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - rr;
}

double pillDistance(const QRectF &rect, QPointF p) { return roundedDistance(rect, p, shortest(rect) / 2); }

// Equals the plain minimum once a and b differ by k or more; closer together it dips below it, by
// k / 4 at most. With a = b = 1 and k = 4 the result is 0. k must not be 0, since it divides.
double smoothMin(double a, double b, double k) {
    const double h = std::clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return b + (a - b) * h - k * h * (1 - h);
}

QPainterPath neck(const QRectF &a, const QRectF &b, double k) {
    QPainterPath path;
    // The scan runs between the centres of the facing end caps. a must lie to the left of b:
    // otherwise cb <= ca and the neck is empty, as it is when the gap is k or wider.
    const double ca = a.right() - shortest(a) / 2;
    const double cb = b.left() + shortest(b) / 2;
    if (k <= 0 || cb <= ca || b.left() - a.right() >= k) {
        return path;
    }
    const auto field = [&](QPointF p) { return smoothMin(pillDistance(a, p), pillDistance(b, p), k); };
    const auto axis = [&](double x) {
        return a.center().y() + (b.center().y() - a.center().y()) * (x - ca) / (cb - ca);
    };
    const double reach = std::max(a.height(), b.height()) / 2 + k;
    // Halves the distance from the axis to the edge, upwards for s = -1 and downwards for +1. It
    // needs a point on the axis that is inside the field, which the loop below checks first.
    // Sixteen halvings shrink a reach of 22 to about 0.0003.
    const auto edge = [&](double x, double s) {
        double lo = 0, hi = reach;
        for (int i = 0; i < 16; ++i) {
            const double mid = (lo + hi) / 2;
            if (field(QPointF(x, axis(x) + s * mid)) >= 0) {
                hi = mid;
            } else {
                lo = mid;
            }
        }
        return axis(x) + s * (lo + hi) / 2;
    };
    // Finds where the axis itself leaves the shape. The first argument must be the inside x and
    // the second the outside one, whichever way the scan is going.
    const auto tip = [&](double xIn, double xOut) {
        for (int i = 0; i < 16; ++i) {
            const double mid = (xIn + xOut) / 2;
            if (field(QPointF(mid, axis(mid))) >= 0) {
                xOut = mid;
            } else {
                xIn = mid;
            }
        }
        const double x = (xIn + xOut) / 2;
        return QPointF(x, axis(x));
    };
    const int n = std::max(2, int(std::ceil((cb - ca) / 0.5)));
    QList<QPointF> upper, lower;
    // Joins the upper edge from left to right with the lower edge from right to left into one
    // ring. Clearing both lists lets the scan start another lobe: with level pills and a gap
    // between k / 2 and k, each one swells towards the other without touching.
    const auto close = [&] {
        if (upper.isEmpty()) {
            return;
        }
        QList<QPointF> polygon = upper;
        for (auto it = lower.crbegin(); it != lower.crend(); ++it) {
            polygon.append(*it);
        }
        addPolygon(path, polygon);
        upper.clear();
        lower.clear();
    };
    bool previousInside = false;
    double previousX = ca;
    for (int i = 0; i <= n; ++i) {
        const double x = ca + i * (cb - ca) / n;
        const bool inside = field(QPointF(x, axis(x))) < 0;
        bool belongs = false;
        QPointF top, bottom;
        if (inside) {
            top = QPointF(x, edge(x, -1));
            bottom = QPointF(x, edge(x, +1));
            // Where the two distances differ by k or more, the blend is just the nearer pill,
            // which is drawn anyway. Only columns with a blended top or bottom edge belong to the
            // neck.
            const auto band = [&](QPointF p) { return std::abs(pillDistance(a, p) - pillDistance(b, p)) < k; };
            belongs = band(top) || band(bottom);
        }
        if (belongs) {
            // A pointed tip is added only when the scan has come out of the gap. If the previous
            // column was inside but unblended, the lobe starts with a straight side within the
            // pill.
            if (upper.isEmpty() && i > 0 && !previousInside) {
                upper.append(tip(x, previousX));
            }
            upper.append(top);
            lower.append(bottom);
        } else if (!upper.isEmpty()) {
            if (!inside) {
                upper.append(tip(previousX, x));
            }
            close();
        }
        previousInside = inside;
        previousX = x;
    }
    // The last column may still belong to a lobe, which would be lost without this.
    close();
    return path;
}

// Distance from q to the line through a and b, from the cross product: for (0,0), (4,0) and q =
// (2,3) it is 12 / 4 = 3. Coinciding ends define no line, so the distance to that point is used.
double offChord(QPointF a, QPointF b, QPointF q) {
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    if (length == 0) {
        return std::hypot(q.x() - a.x(), q.y() - a.y());
    }
    const QPointF v = q - a;
    return std::abs(v.x() * d.y() - v.y() * d.x()) / length;
}

QList<QPointF> douglasPeucker(const QList<QPointF> &points, double tolerance) {
    if (points.size() < 3) {
        return points;
    }
    std::vector<bool> keep(size_t(points.size()), false);
    keep.front() = keep.back() = true;
    // Keeps the point farthest from the chord if it is off by more than the tolerance, then treats
    // both halves the same way. The first and last points are kept in any case.
    const std::function<void(qsizetype, qsizetype)> split = [&](qsizetype first, qsizetype last) {
        double best = 0;
        qsizetype at = -1;
        for (qsizetype i = first + 1; i < last; ++i) {
            const double d = offChord(points[first], points[last], points[i]);
            if (d > best) {
                best = d;
                at = i;
            }
        }
        if (at >= 0 && best > tolerance) {
            keep[size_t(at)] = true;
            split(first, at);
            split(at, last);
        }
    };
    split(0, points.size() - 1);
    QList<QPointF> out;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (keep[size_t(i)]) {
            out.append(points[i]);
        }
    }
    return out;
}

QPainterPath bridge(const QRectF &a, const QRectF &b, int rays, double radius, double reach, double tolerance) {
    QPainterPath path;
    const double k = reach;
    // Written as negated comparisons so that a NaN reach or rectangle also ends here; march would
    // otherwise step with it.
    if (!(k > 0) || !(b.left() < b.right() && b.top() < b.bottom()) || rays < 4) {
        return path;
    }
    const auto toA = [&](QPointF p) { return roundedDistance(a, p, radius); };
    const auto field = [&](QPointF p) { return smoothMin(toA(p), pillDistance(b, p), k); };
    const QPointF c = b.center();
    // Bounds the walk in march, so that a ray on which the field does not turn positive still
    // ends.
    const double limit = longest(b) / 2 + longest(a) + k;
    const auto march = [&](QPointF u) {
        double t = 0, previous = 0;
        while (true) {
            if (t >= limit) {
                return c + u * previous;
            }
            const QPointF p = c + u * t;
            // Deeper than k inside a the ray is well under a's own fill, so its exact end does not
            // matter and the walk stops early.
            if (toA(p) < -k) {
                return p;
            }
            const double f = field(p);
            if (f >= 0) {
                // The edge lies between the last inside step and this one. Four halvings cut that
                // stretch to a sixteenth, 0.5 to about 0.03, and the inside end is returned so
                // that the point does not overshoot.
                for (int i = 0; i < 4; ++i) {
                    const double mid = (previous + t) / 2;
                    if (field(c + u * mid) >= 0) {
                        t = mid;
                    } else {
                        previous = mid;
                    }
                }
                return c + u * previous;
            }
            previous = t;
            // Steps by the smaller of the estimated distance to the edge and the distance left to
            // the deep zone. The floor of 0.5 keeps the walk from creeping as either nears zero.
            t += std::max(0.5, std::min(-f, toA(p) + k));
        }
    };
    const int n = rays;
    std::vector<double> depth(static_cast<size_t>(n), 0.0);
    std::vector<std::optional<QPointF>> end(static_cast<size_t>(n));
    const auto cast = [&](int i) {
        const double angle = 2 * M_PI * i / n;
        const QPointF p = march(QPointF(std::cos(angle), std::sin(angle)));
        end[size_t(i)] = p;
        depth[size_t(i)] = toA(p);
    };
    const auto classOf = [k](double d) { return d < -k ? Reach::deep : d < k ? Reach::flowing : Reach::clear; };
    const auto at = [n](int i) { return size_t(i % n); };
    // Gives rays that were not cast the depth of ray s, so they are classed like their neighbours,
    // but no end point. closeRun passes over them, and a straight edge spans the gap.
    const auto fill = [&](int s, int e) {
        for (int i = s + 1; i < e; ++i) {
            if (!end[at(i)]) {
                depth[at(i)] = depth[at(s)];
            }
        }
    };
    for (int i = 0; i < n; i += 4) {
        cast(i);
    }
    // Casts rays between two known ones only where the outline needs them. Two deep or two clear
    // ends settle the stretch; two flowing ends do so if the middle ray is flowing too and lies
    // within tolerance of their chord. From 0 and 4 it tries 2, then at most 1 and 3.
    const std::function<void(int, int)> refine = [&](int s, int e) {
        if (e - s < 2) {
            return;
        }
        const Reach cs = classOf(depth[at(s)]);
        const Reach ce = classOf(depth[at(e)]);
        if (cs == ce && (cs == Reach::deep || cs == Reach::clear)) {
            fill(s, e);
            return;
        }
        const int m = (s + e) / 2;
        cast(m % n);
        if (cs == ce && classOf(depth[at(m)]) == cs && end[at(s)] && end[at(e)] &&
            offChord(*end[at(s)], *end[at(e)], *end[at(m)]) <= tolerance) {
            fill(s, e);
            return;
        }
        refine(s, m);
        refine(m, e);
    };
    for (int s = 0; s < n; s += 4) {
        // The last stretch ends at index n, which the modulo in at() maps back to ray 0. The ray
        // counts passed in this code, 64 and 128, are multiples of four, so the stretches close
        // the circle exactly.
        refine(s, s + 4);
    }
    std::vector<bool> near(static_cast<size_t>(n));
    bool any = false;
    for (int i = 0; i < n; ++i) {
        near[size_t(i)] = depth[size_t(i)] < k;
        any = any || near[size_t(i)];
    }
    if (!any) {
        return path;
    }
    // Starting at a clear ray keeps a run that crosses index 0 in one piece. If there is none, the
    // run starts at ray 0 and takes it again at i = n, which closes the full circle.
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (!near[size_t(i)]) {
            start = i;
            break;
        }
    }
    QList<int> run;
    const auto closeRun = [&] {
        if (run.size() > 1) {
            QList<QPointF> points;
            for (qsizetype j = 0; j < run.size(); ++j) {
                const int r = run[j];
                if (!end[size_t(r)]) {
                    continue;
                }
                const bool inner = j > 0 && j + 1 < run.size();
                // A deep point between two deep neighbours is covered by a and would only add
                // corners. The first and last of a run stay, as they fix its sides.
                if (inner && classOf(depth[size_t(run[j - 1])]) == Reach::deep &&
                    classOf(depth[size_t(r)]) == Reach::deep && classOf(depth[size_t(run[j + 1])]) == Reach::deep) {
                    continue;
                }
                points.append(*end[size_t(r)]);
            }
            points = douglasPeucker(points, tolerance);
            // The centre turns the arc into a fan that overlaps b, so the union leaves no seam. It
            // is added after simplifying, which therefore treats the arc alone.
            points.prepend(c);
            addPolygon(path, points);
        }
        run.clear();
    };
    for (int i = 0; i <= n; ++i) {
        const int r = (start + i) % n;
        if (near[size_t(r)]) {
            run.append(r);
        } else {
            closeRun();
        }
    }
    closeRun();
    return path;
}

} // namespace goo

QPainterPath gooOutline(const QList<QRectF> &rects, const QList<double> &necks) {
    return cached(keyOf('o', {}, rects, necks), [&] {
        QPainterPath result;
        result.setFillRule(Qt::WindingFill);
        for (const QRectF &rect : rects) {
            result.addPath(pillOf(rect));
        }
        for (qsizetype j = 1; j < rects.size(); ++j) {
            // necks[j - 1] joins rects[j - 1] to rects[j]. A missing entry counts as 0, for which
            // neck returns an empty path and the pills stay separate.
            const double k = j - 1 < necks.size() ? necks[j - 1] : 0.0;
            const QPainterPath neck = goo::neck(rects[j - 1], rects[j], k);
            if (!neck.isEmpty()) {
                result = result.united(neck);
            }
        }
        return withoutSlivers(result);
    });
}

// Tells by how much b is buried in a beyond reach, judged by the corner nearest to getting out. If
// that corner is 15 inside a and reach is 12, the result is 3; a negative result means b is not
// buried deeply enough. The measure is not symmetric, so the caller asks in both directions.
double gooPairDepth(const QRectF &a, const QRectF &b, double radius, double reach) {
    double largest = -std::numeric_limits<double>::infinity();
    for (const QPointF &corner : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()}) {
        largest = std::max(largest, goo::roundedDistance(a, corner, radius));
    }
    return -largest - reach;
}

QPainterPath gooPairOutline(const QRectF &a, const QRectF &b, bool coarse, double radius, double reach) {
    // The coarse flag is part of the key, so a rough outline is not handed out when the fine one
    // is asked for.
    return cached(keyOf('p', {double(coarse), radius, reach}, {a, b}), [&] {
        QPainterPath shapeA = superellipsePath(a, AppRadius::all(radius));
        shapeA.setFillRule(Qt::WindingFill);
        const QPainterPath shapeB = pillOf(b);
        // When one shape is buried beyond reach in the other, its edge cannot affect the outline,
        // so the outer shape is returned without casting rays. The second test passes half of b's
        // shorter side as the radius because b is drawn as a pill.
        if (gooPairDepth(a, b, radius, reach) >= 0) {
            return shapeA;
        }
        if (gooPairDepth(b, a, shortest(b) / 2, reach) >= 0) {
            return shapeB;
        }
        // Coarse halves the rays and triples the tolerance, giving fewer corners for the union
        // below to work through.
        const QPainterPath bridge = goo::bridge(a, b, coarse ? 64 : 128, radius, reach, coarse ? 0.15 : 0.05);
        if (!bridge.isEmpty()) {
            QPainterPath both = shapeA;
            both.addPath(shapeB);
            return withoutSlivers(both.united(bridge));
        }
        // Without a bridge the shapes are merely united, which leaves two separate outlines when
        // they do not touch.
        return withoutSlivers(shapeA.united(shapeB));
    });
}

} // namespace veltrin::glass
