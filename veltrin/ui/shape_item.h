#pragma once

// A filled rounded superellipse with its own radius per corner, drawn as
// scene-graph geometry (a triangle fan from the centre over the outline of
// superellipse.h). Rectangle's circular corners are never used for the
// application's rounded surfaces.

#include "veltrin/ui/superellipse.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veltrin {

class SuperellipseShape : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    // All four corners; a corner property of 0 or more overrides it.
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(double topLeftRadius READ topLeftRadius WRITE setTopLeftRadius NOTIFY shapeChanged)
    Q_PROPERTY(double topRightRadius READ topRightRadius WRITE setTopRightRadius NOTIFY shapeChanged)
    Q_PROPERTY(double bottomLeftRadius READ bottomLeftRadius WRITE setBottomLeftRadius NOTIFY shapeChanged)
    Q_PROPERTY(double bottomRightRadius READ bottomRightRadius WRITE setBottomRightRadius NOTIFY shapeChanged)
public:
    explicit SuperellipseShape(QQuickItem *parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor &color);
    double radius() const { return radius_; }
    void setRadius(double r);
    double topLeftRadius() const { return corners_[0]; }
    void setTopLeftRadius(double r) { setCorner(0, r); }
    double topRightRadius() const { return corners_[1]; }
    void setTopRightRadius(double r) { setCorner(1, r); }
    double bottomLeftRadius() const { return corners_[2]; }
    void setBottomLeftRadius(double r) { setCorner(2, r); }
    double bottomRightRadius() const { return corners_[3]; }
    void setBottomRightRadius(double r) { setCorner(3, r); }

    // The radii in effect (before clamping to the size).
    RadiusSet radii() const;

signals:
    void shapeChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void setCorner(int index, double r);

    QColor color_ = Qt::black;
    double radius_ = 0;
    double corners_[4] = {-1, -1, -1, -1};
    bool geometryDirty_ = true;
};

} // namespace veltrin
