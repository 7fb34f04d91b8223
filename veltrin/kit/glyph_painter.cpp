#include "veltrin/kit/glyph_painter.h"

#include <QPainterPathStroker>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace veltrin::kit {

namespace {

constexpr double kOutline = 1.8;
// A glyph's meshes for this many sizes at most (all steps of each).
constexpr size_t kMaxCachedMeshes = 4 * (kGlyphFillSteps + 1);

QPainterPath stroked(const QPainterPath &path, double width) {
    if (width <= 0) {
        return {};
    }
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // Under a tenth of a pixel up to 96 px.
    stroker.setCurveThreshold(0.025);
    QPainterPath out = stroker.createStroke(path);
    out.setFillRule(Qt::WindingFill);
    return out;
}

// The path scaled by k about the centre of its bounds.
QPainterPath scaledAboutCentre(const QPainterPath &path, double k) {
    const QPointF c = path.boundingRect().center();
    QTransform t;
    t.translate(c.x(), c.y());
    t.scale(k, k);
    t.translate(-c.x(), -c.y());
    return t.map(path);
}

QPainterPath solid(QPainterPath path) {
    path.setFillRule(Qt::WindingFill);
    return path;
}

// A body filling from its outline inwards: a band along the outline whose
// depth runs from 0.9 at fill 0 to half the shorter side at fill 1.
QPainterPath bodyFill(const QPainterPath &path, double fill) {
    if (fill <= 0) {
        return {};
    }
    if (fill >= 1) {
        return solid(path);
    }
    const QRectF bounds = path.boundingRect();
    const double s = std::min(bounds.width(), bounds.height());
    const double width = ((s / 2 - kOutline / 2) * fill + kOutline / 2) * 2;
    return solid(path).intersected(stroked(path, width));
}

// What a detail covers at scale t: a filled one its scaled path, a stroked
// one its stroke 1.8 x t wide.
QPainterPath detailArea(const GlyphShape &shape, double t) {
    return shape.filled() ? solid(scaledAboutCentre(shape.path(), t)) : stroked(shape.path(), kOutline * t);
}

// A stroked detail's area in the cut: an exact ring for a circle.
QPainterPath strokeArea(const GlyphShape &shape) {
    if (const auto *circle = dynamic_cast<const GlyphCircle *>(&shape)) {
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addEllipse(circle->center(), circle->radius() + kOutline / 2, circle->radius() + kOutline / 2);
        ring.addEllipse(circle->center(), circle->radius() - kOutline / 2, circle->radius() - kOutline / 2);
        return ring;
    }
    return stroked(shape.path(), kOutline);
}

std::optional<QPainterPath> computeCut(const Glyph &glyph) {
    QPainterPath cut;
    bool anyBody = false;
    for (const auto &shape : glyph.shapes()) {
        if (shape->role() == GlyphRole::Body) {
            cut = cut.united(solid(shape->path()));
            anyBody = true;
        }
    }
    for (const auto &shape : glyph.shapes()) {
        if (shape->role() == GlyphRole::Detail) {
            cut = cut.subtracted(shape->filled() ? solid(shape->path()) : strokeArea(*shape));
        }
    }
    // The booleans report no error of their own: bodies that vanished
    // entirely mean they failed.
    if (anyBody && cut.isEmpty()) {
        return std::nullopt;
    }
    return cut;
}

} // namespace

double glyphLineWidth(double fill) { return 1.8 + (2.2 - 1.8) * std::clamp(fill, 0.0, 1.0); }

int glyphFillStep(double fill) { return int(std::lround(std::clamp(fill, 0.0, 1.0) * kGlyphFillSteps)); }

double glyphFillOfStep(int step) { return double(step) / kGlyphFillSteps; }

std::optional<QPainterPath> glyphCutBody(const Glyph &glyph) {
    GlyphCaches &caches = glyph.caches();
    std::lock_guard lock(caches.mutex);
    if (!caches.cutDone) {
        caches.cut = computeCut(glyph);
        caches.cutDone = true;
        ++caches.cutComputations;
    }
    return caches.cut;
}

QPainterPath glyphArea(const Glyph &glyph, double fill) {
    const bool past = fill > 0.5;
    const double t = past ? (fill - 0.5) / 0.5 : 1 - fill / 0.5;
    const bool cutting = past && t > 0 && glyph.hasRole(GlyphRole::Detail);
    const std::optional<QPainterPath> cut = cutting && t >= 1 ? glyphCutBody(glyph) : std::nullopt;
    const double lineWidth = glyphLineWidth(fill);

    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    if (cut) {
        area = *cut;
    } else {
        for (const auto &shape : glyph.shapes()) {
            if (shape->role() == GlyphRole::Body) {
                area = area.united(bodyFill(shape->path(), fill));
            }
        }
    }
    if (t > 0 && !cut) {
        for (const auto &shape : glyph.shapes()) {
            if (shape->role() != GlyphRole::Detail) {
                continue;
            }
            const QPainterPath detail = detailArea(*shape, t);
            area = past ? area.subtracted(detail) : area.united(detail);
        }
    }
    for (const auto &shape : glyph.shapes()) {
        switch (shape->role()) {
        case GlyphRole::Detail:
            break;
        case GlyphRole::Line:
            area = area.united(shape->filled() ? solid(scaledAboutCentre(shape->path(), lineWidth / kOutline))
                                               : stroked(shape->path(), lineWidth));
            break;
        case GlyphRole::Body:
            area = area.united(shape->filled() ? solid(shape->path()) : stroked(shape->path(), kOutline));
            break;
        }
    }
    return area;
}

std::shared_ptr<const GlyphMesh> glyphMesh(const Glyph &glyph, double fill, double pixels) {
    const int step = glyphFillStep(fill);
    const std::pair<int, int> key{step, int(std::lround(pixels * 4))};
    GlyphCaches &caches = glyph.caches();
    {
        std::lock_guard lock(caches.mutex);
        const auto found = caches.meshes.find(key);
        if (found != caches.meshes.end()) {
            return found->second;
        }
    }
    auto mesh =
        std::make_shared<const GlyphMesh>(triangulateArea(glyphArea(glyph, glyphFillOfStep(step)), pixels / 24));
    std::lock_guard lock(caches.mutex);
    if (caches.meshes.size() >= kMaxCachedMeshes) {
        caches.meshes.clear();
    }
    caches.meshes.emplace(key, mesh);
    ++caches.meshBuilds;
    return mesh;
}

// ---------------------------------------------------------------------------
// Triangulation: the area is cut into horizontal bands at every vertex and
// every edge crossing; inside a band no edges cross, so the spans between
// neighbouring edges where the fill rule says "inside" are trapezoids.
// Then every outline edge gets a one-unit fringe outwards whose coverage
// falls from 1 to 0 (anti-aliasing without multisampling).

namespace {

struct Edge {
    QPointF a; // upper end (smaller y)
    QPointF b;
    int winding;

    double xAt(double y) const {
        return b.y() == a.y() ? a.x() : a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y());
    }
};

bool inside(int winding, Qt::FillRule rule) { return rule == Qt::WindingFill ? winding != 0 : (winding & 1) != 0; }

int windingAt(const std::vector<Edge> &edges, QPointF p) {
    int winding = 0;
    for (const Edge &e : edges) {
        if (p.y() >= e.a.y() && p.y() < e.b.y() && e.xAt(p.y()) < p.x()) {
            winding += e.winding;
        }
    }
    return winding;
}

void addQuad(GlyphMesh &mesh, GlyphMesh::Vertex v0, GlyphMesh::Vertex v1, GlyphMesh::Vertex v2, GlyphMesh::Vertex v3) {
    const auto base = quint32(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), {v0, v1, v2, v3});
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// The booleans give curves as many short lines: a point that lies within
// a twentieth of a pixel of the line between its kept neighbours adds
// nothing visible and is dropped.
std::vector<QPointF> simplifiedRing(const std::vector<QPointF> &ring) {
    constexpr double kTolerance = 0.05;
    if (ring.size() < 4) {
        return ring;
    }
    std::vector<QPointF> kept{ring.front()};
    for (size_t i = 1; i < ring.size(); ++i) {
        const QPointF a = kept.back();
        const QPointF p = ring[i];
        const QPointF b = ring[(i + 1) % ring.size()];
        const QPointF ab = b - a;
        const double length = std::hypot(ab.x(), ab.y());
        const double distance = length > 0 ? std::abs(ab.x() * (p - a).y() - ab.y() * (p - a).x()) / length
                                           : std::hypot((p - a).x(), (p - a).y());
        const double along = (p - a).x() * ab.x() + (p - a).y() * ab.y();
        if (distance > kTolerance || along < 0 || along > length * length) {
            kept.push_back(p);
        }
    }
    return kept;
}

GlyphMesh::Vertex at(QPointF p, float coverage) { return {float(p.x()), float(p.y()), coverage}; }

} // namespace

GlyphMesh triangulateArea(const QPainterPath &area, double scale) {
    GlyphMesh mesh;
    const QList<QPolygonF> contours = area.toSubpathPolygons(QTransform::fromScale(scale, scale));
    const Qt::FillRule rule = area.fillRule();

    std::vector<std::vector<QPointF>> rings;
    std::vector<Edge> edges;
    std::vector<double> ys;
    for (const QPolygonF &polygon : contours) {
        std::vector<QPointF> ring;
        for (const QPointF &p : polygon) {
            if (ring.empty() || std::abs(p.x() - ring.back().x()) > 1e-7 || std::abs(p.y() - ring.back().y()) > 1e-7) {
                ring.push_back(p);
            }
        }
        while (ring.size() > 1 && std::abs(ring.front().x() - ring.back().x()) <= 1e-7 &&
               std::abs(ring.front().y() - ring.back().y()) <= 1e-7) {
            ring.pop_back();
        }
        ring = simplifiedRing(ring);
        if (ring.size() < 3) {
            continue;
        }
        for (size_t i = 0; i < ring.size(); ++i) {
            const QPointF p = ring[i];
            const QPointF q = ring[(i + 1) % ring.size()];
            ys.push_back(p.y());
            if (p.y() != q.y()) {
                edges.push_back(p.y() < q.y() ? Edge{p, q, 1} : Edge{q, p, -1});
            }
        }
        rings.push_back(std::move(ring));
    }
    // Where edges cross, the order of the edges changes: a band boundary.
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const Edge &e = edges[i];
            const Edge &f = edges[j];
            const double top = std::max(e.a.y(), f.a.y());
            const double bottom = std::min(e.b.y(), f.b.y());
            if (bottom <= top) {
                continue;
            }
            const double d0 = e.xAt(top) - f.xAt(top);
            const double d1 = e.xAt(bottom) - f.xAt(bottom);
            if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) {
                ys.push_back(top + (bottom - top) * d0 / (d0 - d1));
            }
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end(), [](double a, double b) { return b - a < 1e-9; }), ys.end());

    // A span between the same two edges over neighbouring bands is one
    // trapezoid (the edges are straight): spans stay open while they last.
    struct Span {
        const Edge *left;
        const Edge *right;
        double top;
    };
    std::vector<Span> open;
    std::vector<Span> next;
    std::vector<const Edge *> active;
    const auto closeSpan = [&mesh](const Span &span, double bottom) {
        const Edge *l = span.left;
        const Edge *r = span.right;
        addQuad(mesh, at({l->xAt(span.top), span.top}, 1), at({r->xAt(span.top), span.top}, 1),
                at({r->xAt(bottom), bottom}, 1), at({l->xAt(bottom), bottom}, 1));
    };
    for (size_t band = 0; band + 1 < ys.size(); ++band) {
        const double y0 = ys[band];
        const double mid = (y0 + ys[band + 1]) / 2;
        active.clear();
        for (const Edge &e : edges) {
            if (e.a.y() <= mid && e.b.y() > mid) {
                active.push_back(&e);
            }
        }
        std::sort(active.begin(), active.end(),
                  [mid](const Edge *l, const Edge *r) { return l->xAt(mid) < r->xAt(mid); });
        next.clear();
        int winding = 0;
        for (size_t k = 0; k + 1 < active.size(); ++k) {
            winding += active[k]->winding;
            if (inside(winding, rule)) {
                next.push_back({active[k], active[k + 1], y0});
            }
        }
        for (const Span &span : open) {
            const auto same = std::find_if(next.begin(), next.end(),
                                           [&](const Span &s) { return s.left == span.left && s.right == span.right; });
            if (same != next.end()) {
                same->top = span.top;
            } else {
                closeSpan(span, y0);
            }
        }
        open.swap(next);
    }
    for (const Span &span : open) {
        closeSpan(span, ys.back());
    }

    // The fringe: per edge a quad outwards, per outward corner a wedge.
    for (const auto &ring : rings) {
        const size_t n = ring.size();
        std::vector<QPointF> outward(n); // of edge i (ring[i] to ring[i + 1])
        for (size_t i = 0; i < n; ++i) {
            const QPointF d = ring[(i + 1) % n] - ring[i];
            const double length = std::hypot(d.x(), d.y());
            QPointF normal = length > 0 ? QPointF(-d.y(), d.x()) / length : QPointF();
            const QPointF probe = (ring[i] + ring[(i + 1) % n]) / 2 + normal * 0.05;
            if (inside(windingAt(edges, probe), rule)) {
                normal = -normal;
            }
            outward[i] = normal;
        }
        for (size_t i = 0; i < n; ++i) {
            const QPointF p = ring[i];
            const QPointF q = ring[(i + 1) % n];
            addQuad(mesh, at(p, 1), at(q, 1), at(q + outward[i], 0), at(p + outward[i], 0));
            // The corner at q: when the next edge turns away from this
            // edge's outside, the two fringes leave a wedge open there.
            const QPointF ahead = ring[(i + 2) % n] - q;
            if (outward[i].x() * ahead.x() + outward[i].y() * ahead.y() < 0) {
                const auto base = quint32(mesh.vertices.size());
                mesh.vertices.insert(mesh.vertices.end(),
                                     {at(q, 1), at(q + outward[i], 0), at(q + outward[(i + 1) % n], 0)});
                mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
            }
        }
    }
    return mesh;
}

} // namespace veltrin::kit
