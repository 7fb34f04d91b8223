/*
 * Bridges the colour rules to QML and paints the swatch grid. A slider move goes through pick(),
 * which stores the HSV value first and returns its colour; when the owner writes that colour back,
 * setColor() finds it matches and leaves the HSV value alone. The grid item rebuilds its mesh only
 * when marked dirty, by a resize or a missing node, and clips the cells near its rounded corners
 * with clippedToConvex().
 */
#include "veltrin/views/theme/palette_items.h"

#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/superellipse.h"

#include <QSGGeometryNode>

namespace veltrin::theme_views {

QVariant PaletteRules::parsedHex(const QString &text) const {
    const std::optional<QColor> color = theme_views::parsedHex(text);
    return color ? QVariant::fromValue(*color) : QVariant::fromValue(nullptr);
}

// An index outside the list, such as the -1 gridCellOf() gives for no match, yields an invalid
// QColor.
QColor PaletteRules::gridColor(int cell) const {
    const QList<QColor> &colors = gridColors();
    return cell >= 0 && cell < colors.size() ? colors.at(cell) : QColor();
}

// Goes through qint64 because opaque colours exceed a signed 32-bit int: 4294901760 is 0xffff0000,
// opaque red.
QColor PaletteRules::colorOfArgb(double argb) const { return QColor::fromRgba(QRgb(qint64(argb) & 0xffffffff)); }

void PaletteHsv::setColor(const QColor &color) {
    // Ends the write-back loop: an unchanged colour emits nothing.
    if (color == color_)
        return;
    color_ = color;
    // The colour this value gave keeps it (the hue survives a grey).
    if (!sameColor(colorOfHsv(hsv_), color)) {
        // The old hue is passed in because a grey has none of its own.
        hsv_ = hsvOf(color, hsv_.hue);
        emit hsvChanged();
    }
    emit colorChanged();
}

QColor PaletteHsv::pick(double hue, double saturation, double value) {
    const Hsv next{hue, saturation, value};
    if (next != hsv_) {
        hsv_ = next;
        emit hsvChanged();
    }
    return colorOfHsv(hsv_);
}

// Cuts the polygon by one outline edge at a time, each pass working on what the last one kept. An
// outline of fewer than three points cuts nothing; a polygon wholly outside comes back empty.
QList<QPointF> clippedToConvex(const QList<QPointF> &polygon, const QList<QPointF> &outline) {
    const qsizetype n = outline.size();
    if (n < 3)
        return polygon;
    double area = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF &a = outline.at(i);
        const QPointF &b = outline.at((i + 1) % n);
        area += a.x() * b.y() - b.x() * a.y();
    }
    // The sign of the doubled area gives the winding; multiplying by it makes side() positive
    // inside for both directions.
    const double sense = area >= 0 ? 1 : -1;
    QList<QPointF> out = polygon;
    for (qsizetype i = 0; i < n && !out.isEmpty(); ++i) {
        const QPointF a = outline.at(i);
        const QPointF b = outline.at((i + 1) % n);
        const auto side = [&](const QPointF &p) {
            return sense * ((b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x()));
        };
        QList<QPointF> kept;
        for (qsizetype j = 0; j < out.size(); ++j) {
            const QPointF p = out.at(j);
            const QPointF q = out.at((j + 1) % out.size());
            const double sp = side(p);
            const double sq = side(q);
            if (sp >= 0)
                kept.append(p);
            // The edge crosses the line, so the crossing point is added. With sp = 3 and sq = -1
            // it lies 3/4 of the way from p to q. The signs differ, so the divisor is never zero.
            if ((sp >= 0) != (sq >= 0))
                kept.append(p + (q - p) * (sp / (sp - sq)));
        }
        out = kept;
    }
    return out;
}

ColorGrid::ColorGrid(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void ColorGrid::geometryChange(const QRectF &next, const QRectF &previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size()) {
        dirty_ = true;
        update();
    }
}

QSGNode *ColorGrid::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    const QRectF rect = boundingRect();
    if (rect.isEmpty()) {
        // The old node is ours to delete when none is returned; dirty_ makes the next non-empty
        // size build a new mesh.
        delete old;
        dirty_ = true;
        return nullptr;
    }
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = newShapeMeshNode();
        dirty_ = true;
    }
    if (dirty_) {
        dirty_ = false;
        constexpr double kRadius = 8;
        const QList<QPointF> outline = superellipseOutline(rect, AppRadius::all(kRadius));
        const QList<QColor> &colors = gridColors();
        ShapeMesh mesh;
        for (int row = 0; row < kGridRows; ++row) {
            for (int column = 0; column < kGridColumns; ++column) {
                // A cell's right edge uses the same expression as its neighbour's left edge, so
                // rounding opens no gap.
                const QRectF cell(
                    QPointF(column * rect.width() / kGridColumns, row * rect.height() / kGridRows),
                    QPointF((column + 1) * rect.width() / kGridColumns, (row + 1) * rect.height() / kGridRows));
                QList<QPointF> corners{cell.topLeft(), cell.topRight(), cell.bottomRight(), cell.bottomLeft()};
                // Only cells reaching into a corner need cutting.
                const bool nearCorner = (cell.left() < kRadius || cell.right() > rect.width() - kRadius) &&
                                        (cell.top() < kRadius || cell.bottom() > rect.height() - kRadius);
                if (nearCorner)
                    corners = clippedToConvex(corners, outline);
                // Clipping can leave too few points to form an area.
                if (corners.size() >= 3)
                    appendShape(mesh, corners, colors.at(row * kGridColumns + column), std::nullopt, std::nullopt, 0.0);
            }
        }
        setShapeMesh(node, mesh);
    }
    return node;
}

} // namespace veltrin::theme_views
