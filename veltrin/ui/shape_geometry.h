#pragma once

// Anti-aliased geometry for closed convex outlines (the rounded
// superellipses): a fill and a stroke as coloured triangles, each edge
// given a ramp of `feather` pixels from full colour to transparent across
// the true edge, so that edges look smooth without multisampling. The
// colours are premultiplied, as QSGVertexColorMaterial takes them.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <optional>

namespace veltrin {

struct ShapeStroke {
    QColor color;
    double width = 0;
    // Where the stroke lies in half widths outward from the outline: -1
    // inside, 0 centred, 1 outside; 2 leaves a gap of half the width.
    double align = -1;
};

struct ShapeMesh {
    QList<QSGGeometry::ColoredPoint2D> vertices;
    QList<quint32> indices;
};

// A vertex at `p` in `color` times `coverage`, premultiplied.
QSGGeometry::ColoredPoint2D coloredVertex(const QPointF &p, const QColor &color, double coverage);

// A new scene-graph node for such meshes: vertex-coloured triangles with
// 32-bit indices, owning its geometry (empty) and material.
QSGGeometryNode *newShapeMeshNode();
// Puts `mesh` into such a node (a new one when `node` is null) and marks
// its geometry changed; returns the node.
QSGGeometryNode *setShapeMesh(QSGGeometryNode *node, const ShapeMesh &mesh);

// The outline cleaned of repeated points, and per point the outward offset
// that moves both neighbouring edges by one pixel (a mitre, bounded).
struct OffsetOutline {
    QList<QPointF> points;
    QList<QPointF> mitres;
};
OffsetOutline offsetOutline(const QList<QPointF> &outline);

// Appends the fill of the outline (transparent colour: nothing), then the
// stroke (no width or transparent: nothing). Stroke segments whose middle
// lies in `gap` are left out (the floating label's cut-out); the outline is
// split where it crosses the gap's left and right edges first. `feather` 0
// draws hard edges.
void appendShape(ShapeMesh &mesh, const QList<QPointF> &outline, const QColor &fill,
                 const std::optional<ShapeStroke> &stroke, const std::optional<QRectF> &gap = std::nullopt,
                 double feather = 1.0);

} // namespace veltrin
