#include "veltrin/ui/shape_item.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>

namespace veltrin {

SuperellipseShape::SuperellipseShape(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void SuperellipseShape::setColor(const QColor &color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    emit shapeChanged();
    update();
}

void SuperellipseShape::setRadius(double r) {
    if (r == radius_) {
        return;
    }
    radius_ = r;
    geometryDirty_ = true;
    emit shapeChanged();
    update();
}

void SuperellipseShape::setCorner(int index, double r) {
    if (r == corners_[index]) {
        return;
    }
    corners_[index] = r;
    geometryDirty_ = true;
    emit shapeChanged();
    update();
}

RadiusSet SuperellipseShape::radii() const {
    const auto pick = [this](int i) { return corners_[i] >= 0 ? corners_[i] : radius_; };
    return {pick(0), pick(1), pick(2), pick(3)};
}

void SuperellipseShape::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        geometryDirty_ = true;
        update();
    }
}

QSGNode *SuperellipseShape::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    const QRectF rect = boundingRect();
    if (rect.isEmpty() || color_.alpha() == 0) {
        delete old;
        geometryDirty_ = true;
        return nullptr;
    }
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0, 0, QSGGeometry::UnsignedIntType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGFlatColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
        geometryDirty_ = true;
    }
    auto *material = static_cast<QSGFlatColorMaterial *>(node->material());
    if (material->color() != color_) {
        material->setColor(color_);
        node->markDirty(QSGNode::DirtyMaterial);
    }
    if (geometryDirty_) {
        geometryDirty_ = false;
        const QList<QPointF> outline = superellipseOutline(rect, radii());
        QSGGeometry *geometry = node->geometry();
        const int count = int(outline.size());
        geometry->allocate(count + 1, count * 3);
        QSGGeometry::Point2D *vertices = geometry->vertexDataAsPoint2D();
        vertices[0].set(float(rect.center().x()), float(rect.center().y()));
        for (int i = 0; i < count; ++i) {
            vertices[i + 1].set(float(outline[i].x()), float(outline[i].y()));
        }
        quint32 *indices = geometry->indexDataAsUInt();
        for (int i = 0; i < count; ++i) {
            indices[i * 3] = 0;
            indices[i * 3 + 1] = quint32(i + 1);
            indices[i * 3 + 2] = quint32((i + 1) % count + 1);
        }
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return node;
}

} // namespace veltrin
