/*
 * Turns closed outlines into triangle meshes of premultiplied vertices and copies them into
 * scene-graph nodes. appendShape adds a fill and then a stroke: offsetOutline cleans the points
 * and gives each a mitre, and appendBands lays rings of vertices along the mitres and joins them
 * with quads. Indices are absolute positions in the mesh's vertex list, so several shapes can
 * share one ShapeMesh before setShapeMesh uploads it.
 */
#include "veltrin/ui/shape_geometry.h"

#include <QSGVertexColorMaterial>
#include <algorithm>
#include <cmath>

namespace veltrin {

QSGGeometryNode *newShapeMeshNode() {
    auto *node = new QSGGeometryNode;
    // The index type must match ShapeMesh's quint32 indices, because setShapeMesh writes them
    // through indexDataAsUInt.
    auto *geometry =
        new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedIntType);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new QSGVertexColorMaterial);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

QSGGeometryNode *setShapeMesh(QSGGeometryNode *node, const ShapeMesh &mesh) {
    if (!node) {
        node = newShapeMeshNode();
    }
    QSGGeometry *geometry = node->geometry();
    // Sizes the buffers before the data pointers are taken, since allocating may replace the
    // storage.
    geometry->allocate(int(mesh.vertices.size()), int(mesh.indices.size()));
    std::copy(mesh.vertices.cbegin(), mesh.vertices.cend(), geometry->vertexDataAsColoredPoint2D());
    std::copy(mesh.indices.cbegin(), mesh.indices.cend(), geometry->indexDataAsUInt());
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

QSGGeometry::ColoredPoint2D coloredVertex(const QPointF &p, const QColor &color, double coverage) {
    const double a = std::clamp(color.alphaF() * coverage, 0.0, 1.0);
    // Channels are multiplied by the same alpha that goes into the vertex, so none exceeds it:
    // opaque red at coverage 0.5 gives 127.5, rounded to 128, for both red and alpha.
    const auto channel = [a](double c) { return uchar(std::lround(std::clamp(c, 0.0, 1.0) * a * 255)); };
    QSGGeometry::ColoredPoint2D v;
    v.set(float(p.x()), float(p.y()), channel(color.redF()), channel(color.greenF()), channel(color.blueF()),
          uchar(std::lround(a * 255)));
    return v;
}

namespace {

QPointF unit(const QPointF &v) {
    const double length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF();
}

double dot(const QPointF &a, const QPointF &b) { return a.x() * b.x() + a.y() * b.y(); }

// The outline with points added where its segments cross the vertical
// lines of the gap's edges inside the gap's height.
QList<QPointF> splitAtGap(const QList<QPointF> &points, const QRectF &gap) {
    QList<QPointF> out;
    const qsizetype n = points.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = points[i];
        const QPointF b = points[(i + 1) % n];
        out.append(a);
        QList<double> cuts;
        for (const double x : {gap.left(), gap.right()}) {
            // Strictly negative means the ends lie on opposite sides of the line, so an end
            // exactly on it adds no duplicate and a vertical segment never reaches the division.
            if ((a.x() - x) * (b.x() - x) < 0) {
                const double t = (x - a.x()) / (b.x() - a.x());
                const double y = a.y() + (b.y() - a.y()) * t;
                if (y >= gap.top() && y <= gap.bottom()) {
                    cuts.append(t);
                }
            }
        }
        // A segment running right to left finds its cuts in the wrong order: from x = 100 to 0
        // with a gap of 20 to 60 they come as 0.8, 0.4 and must become 0.4, 0.8.
        std::sort(cuts.begin(), cuts.end());
        for (const double t : cuts) {
            out.append(a + (b - a) * t);
        }
    }
    return out;
}

// Rings of the stroke (or fill edge) at offsets along the mitres, with
// their coverage, joined by quads segment by segment.
void appendBands(ShapeMesh &mesh, const OffsetOutline &outline, const QColor &color,
                 const QList<std::pair<double, double>> &rings, const QList<bool> &skip) {
    const qsizetype n = outline.points.size();
    const auto first = quint32(mesh.vertices.size());
    // Ring r of point i sits at first + i * ringCount + r. Points beside skipped segments get
    // their vertices too, which keeps this formula valid.
    for (qsizetype i = 0; i < n; ++i) {
        for (const auto &[offset, coverage] : rings) {
            mesh.vertices.append(coloredVertex(outline.points[i] + outline.mitres[i] * offset, color, coverage));
        }
    }
    const auto ringCount = quint32(rings.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (!skip.isEmpty() && skip[i]) {
            continue;
        }
        const quint32 a = first + quint32(i) * ringCount;
        const quint32 b = first + quint32((i + 1) % n) * ringCount;
        // A single ring yields no quads, so the hard-edged fill gets only its vertices here.
        for (quint32 r = 0; r + 1 < ringCount; ++r) {
            mesh.indices.append({a + r, b + r, b + r + 1, a + r, b + r + 1, a + r + 1});
        }
    }
}

} // namespace

OffsetOutline offsetOutline(const QList<QPointF> &outline) {
    OffsetOutline out;
    for (const QPointF &p : outline) {
        if (out.points.isEmpty() || std::hypot(p.x() - out.points.last().x(), p.y() - out.points.last().y()) > 1e-6) {
            out.points.append(p);
        }
    }
    while (out.points.size() > 1 && std::hypot(out.points.first().x() - out.points.last().x(),
                                               out.points.first().y() - out.points.last().y()) <= 1e-6) {
        out.points.removeLast();
    }
    const qsizetype n = out.points.size();
    if (n < 3) {
        out.points.clear();
        return out;
    }
    // Clockwise on screen (y down): the outward normal of an edge d is
    // (d.y, -d.x).
    const auto normalOf = [&](qsizetype from) {
        const QPointF d = unit(out.points[(from + 1) % n] - out.points[from]);
        return QPointF(d.y(), -d.x());
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF before = normalOf((i + n - 1) % n);
        const QPointF after = normalOf(i);
        QPointF direction = unit(before + after);
        if (direction.isNull()) {
            direction = after;
        }
        // Both edges move by one: 1 / cos of half the turn, bounded for
        // sharp turns.
        const double cosine = std::max(dot(direction, after), 0.25);
        out.mitres.append(direction / cosine);
    }
    return out;
}

void appendShape(ShapeMesh &mesh, const QList<QPointF> &given, const QColor &fill,
                 const std::optional<ShapeStroke> &stroke, const std::optional<QRectF> &gap, double feather) {
    const double f = std::max(0.0, feather) / 2;
    if (fill.alpha() > 0) {
        const OffsetOutline outline = offsetOutline(given);
        const qsizetype n = outline.points.size();
        if (n >= 3) {
            // A fan from the centre to the inner edge of the ramp, then the
            // ramp across the true edge.
            QPointF centre;
            // The average of the points lies inside a convex outline, which the fan needs to cover
            // it without overlaps.
            for (const QPointF &p : outline.points) {
                centre += p;
            }
            centre /= double(n);
            const auto centreIndex = quint32(mesh.vertices.size());
            mesh.vertices.append(coloredVertex(centre, fill, 1));
            // Taken just before appendBands, which starts its vertices at this same position, so
            // the fan can address ring 0 of each point.
            const auto first = quint32(mesh.vertices.size());
            // Hard edges: the fan alone, to the edge itself.
            const QList<std::pair<double, double>> rings = f > 0 ? QList<std::pair<double, double>>{{-f, 1.0}, {f, 0.0}}
                                                                 : QList<std::pair<double, double>>{{0.0, 1.0}};
            appendBands(mesh, outline, fill, rings, {});
            const auto stride = quint32(rings.size());
            for (qsizetype i = 0; i < n; ++i) {
                mesh.indices.append({centreIndex, first + quint32(i) * stride, first + quint32((i + 1) % n) * stride});
            }
        }
    }
    if (!stroke || stroke->width <= 0 || stroke->color.alpha() == 0) {
        return;
    }
    const OffsetOutline outline = offsetOutline(gap ? splitAtGap(given, *gap) : given);
    const qsizetype n = outline.points.size();
    if (n < 3) {
        return;
    }
    QList<bool> skip;
    if (gap) {
        // Built from the cleaned points, not the split list, so that its indexes match the
        // segments appendBands walks. The split has already cut segments at the gap's sides, so
        // the midpoint can decide for a whole segment.
        for (qsizetype i = 0; i < n; ++i) {
            skip.append(gap->contains((outline.points[i] + outline.points[(i + 1) % n]) / 2));
        }
    }
    const double w = stroke->width;
    // For a width of 2, align -1 puts the middle at -1 and the stroke from -2 to 0; align 2 puts
    // it from 1 to 3.
    const double middle = stroke->align * w / 2;
    QList<std::pair<double, double>> rings;
    if (f == 0) {
        rings = {{middle - w / 2, 1.0}, {middle + w / 2, 1.0}};
    } else if (w >= 2 * f) {
        // Width 2, align -1 and feather 1 give offsets -2.5, -1.5, -0.5 and 0.5: a ramp one pixel
        // wide centred on each edge, with full coverage between them.
        rings = {
            {middle - w / 2 - f, 0.0}, {middle - w / 2 + f, 1.0}, {middle + w / 2 - f, 1.0}, {middle + w / 2 + f, 0.0}};
    } else {
        // Thinner than the ramp: a peak of the stroke's coverage.
        rings = {{middle - w / 2 - f, 0.0}, {middle, w / (2 * f)}, {middle + w / 2 + f, 0.0}};
    }
    appendBands(mesh, outline, stroke->color, rings, skip);
}

} // namespace veltrin
