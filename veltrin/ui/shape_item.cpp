/*
 * Keeps a rounded shape's look as properties and builds its mesh only when something has changed.
 * Setters store a differing value and go through changed(), which marks the geometry dirty and
 * asks Qt for a repaint; size and antialiasing changes set the same mark. updatePaintNode later
 * rebuilds the outline and mesh if the mark is set and otherwise returns the node untouched.
 * InputBorder reuses this path and feeds in a gap by overriding strokeGap.
 */
#include "veltrin/ui/shape_item.h"

#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/theme.h"

#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

namespace veltrin {

SuperellipseShape::SuperellipseShape(QQuickItem *parent) : QQuickItem(parent) {
    // Qt calls updatePaintNode only for items with this flag.
    setFlag(ItemHasContents, true);
    setAntialiasing(true);
}

void SuperellipseShape::changed() {
    geometryDirty_ = true;
    emit shapeChanged();
    update();
}

void SuperellipseShape::setBorderColor(const QColor &color) {
    if (color != border_.color) {
        border_.color = color;
        changed();
    }
}

void SuperellipseShape::setBorderWidth(double width) {
    // Clamped before the comparison, so a negative width set while the width is already 0 changes
    // nothing and emits nothing.
    width = std::max(0.0, width);
    if (width != border_.width) {
        border_.width = width;
        changed();
    }
}

void SuperellipseShape::setBorderAlign(double align) {
    if (align != border_.strokeAlign) {
        border_.strokeAlign = align;
        changed();
    }
}

void SuperellipseShape::setSoftness(double softness) {
    softness = std::max(0.0, softness);
    if (softness != softness_) {
        softness_ = softness;
        changed();
    }
}

void SuperellipseShape::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    // Antialiasing decides whether updatePaintNode passes softness_ or 0 as the feather, so
    // switching it needs a new mesh.
    if (change == ItemAntialiasingHasChanged) {
        geometryDirty_ = true;
        update();
    }
}

void SuperellipseShape::setColor(const QColor &color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    changed();
}

void SuperellipseShape::setRadius(double r) {
    if (r == radius_) {
        return;
    }
    radius_ = r;
    changed();
}

void SuperellipseShape::setCorner(int index, double r) {
    if (r == corners_[index]) {
        return;
    }
    corners_[index] = r;
    changed();
}

RadiusSet SuperellipseShape::radii() const {
    // A radius of 16 with the top-left corner set to 0 gives 0, 16, 16, 16: zero is a real
    // override, and a negative corner falls back to the shared radius.
    const auto pick = [this](int i) { return corners_[i] >= 0 ? corners_[i] : radius_; };
    return {pick(0), pick(1), pick(2), pick(3)};
}

void SuperellipseShape::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone leaves the mesh valid, because its coordinates are the item's own.
    if (newGeometry.size() != oldGeometry.size()) {
        geometryDirty_ = true;
        update();
    }
}

QSGNode *SuperellipseShape::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    const QRectF rect = boundingRect();
    const bool stroked = border_.width > 0 && border_.color.alpha() > 0;
    if (rect.isEmpty() || (color_.alpha() == 0 && !stroked)) {
        // Qt leaves the old node to this method, so it is deleted before null is returned.
        delete old;
        geometryDirty_ = true;
        return nullptr;
    }
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = newShapeMeshNode();
        // A new node holds an empty mesh, so it must be filled even when no property has changed.
        geometryDirty_ = true;
    }
    if (geometryDirty_) {
        geometryDirty_ = false;
        // The stroke follows the same outline as the fill; the fill stays
        // under a stroke drawn inside.
        const QList<QPointF> outline = superellipseOutline(rect, radii());
        ShapeMesh mesh;
        std::optional<ShapeStroke> stroke;
        if (stroked) {
            stroke = ShapeStroke{border_.color, border_.width, border_.strokeAlign};
        }
        appendShape(mesh, outline, color_, stroke, strokeGap(rect), antialiasing() ? softness_ : 0.0);
        setShapeMesh(node, mesh);
    }
    return node;
}

InputBorder::InputBorder(QQuickItem *parent) : SuperellipseShape(parent) {
    // The text-field border of the theme's shape pass (radius 16, 1 px
    // inside, gap margin 4); the field restyles the side per state.
    AppInputBorder border;
    if (const Theme *theme = Theme::installed(); theme && theme->appTheme().components.inputBorder) {
        border = *theme->appTheme().components.inputBorder;
    }
    setColor(Qt::transparent);
    // The top-left radius serves for all four corners.
    setRadius(border.borderRadius().topLeft);
    setBorderColor(border.borderSide().color);
    setBorderWidth(border.borderSide().width);
    setBorderAlign(border.borderSide().strokeAlign);
    gapMargin_ = border.gapMargin();
}

void InputBorder::setGap(double &field, double value) {
    if (value != field) {
        field = value;
        emit gapChanged();
        changed();
    }
}

void InputBorder::setRightToLeft(bool v) {
    if (v != rightToLeft_) {
        rightToLeft_ = v;
        emit gapChanged();
        changed();
    }
}

AppInputBorder InputBorder::border() const {
    return AppInputBorder(BorderSide{borderColor(), borderWidth(), true, borderAlign()}, radii(), gapMargin_);
}

std::optional<QRectF> InputBorder::strokeGap(const QRectF &rect) const {
    // A negative gapStart_, the default, is passed on as no start at all, while 0 is a valid
    // start.
    return border().gapCutout(rect, gapStart_ >= 0 ? std::optional<double>(gapStart_) : std::nullopt, gapExtent_,
                              gapPercentage_, rightToLeft_);
}

} // namespace veltrin
