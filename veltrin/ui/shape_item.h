#pragma once

// A rounded superellipse with its own radius per corner, filled and
// optionally outlined, drawn as anti-aliased scene-graph geometry
// (shape_geometry.h over the outline of superellipse.h). Rectangle's
// circular corners are never used for the application's rounded surfaces.
// Also the text field's outline with the floating label's gap
// (InputBorder) and the keyboard focus ring (FocusRing).

#include "veltrin/ui/input_border.h"
#include "veltrin/ui/superellipse.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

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
    // The outline's stroke: none while the width is 0 or the colour
    // transparent. borderAlign in half widths outward: -1 inside the edge
    // (the default), 0 centred on it, 1 outside.
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY shapeChanged)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY shapeChanged)
    Q_PROPERTY(double borderAlign READ borderAlign WRITE setBorderAlign NOTIFY shapeChanged)
    // The width of the ramp that smooths every edge, centred on it: 1 px
    // (anti-aliasing), wider for a soft shadow. Without antialiasing, 0.
    Q_PROPERTY(double softness READ softness WRITE setSoftness NOTIFY shapeChanged)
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

    QColor borderColor() const { return border_.color; }
    void setBorderColor(const QColor &color);
    double borderWidth() const { return border_.width; }
    void setBorderWidth(double width);
    double borderAlign() const { return border_.strokeAlign; }
    void setBorderAlign(double align);

    double softness() const { return softness_; }
    void setSoftness(double softness);

    // The radii in effect (before clamping to the size).
    RadiusSet radii() const;

signals:
    void shapeChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    // The rectangle cut out of the stroke (none by default).
    virtual std::optional<QRectF> strokeGap(const QRectF &) const { return std::nullopt; }
    // Something the geometry depends on changed.
    void changed();

private:
    void setCorner(int index, double r);

    QColor color_ = Qt::black;
    double radius_ = 0;
    double corners_[4] = {-1, -1, -1, -1};
    BorderSide border_{Qt::transparent, 0, true, -1};
    double softness_ = 1;
    bool geometryDirty_ = true;
};

// The text field's outline: a stroke (1 px inside the edge unless set
// otherwise) with a gap in the top edge for the floating label. The gap
// shows while gapStart is 0 or more, gapExtent above 0 and gapPercentage
// not 0; it is gapPercentage x (gapExtent + 2 x gapMargin) wide.
class InputBorder : public SuperellipseShape {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double gapStart READ gapStart WRITE setGapStart NOTIFY gapChanged)
    Q_PROPERTY(double gapExtent READ gapExtent WRITE setGapExtent NOTIFY gapChanged)
    Q_PROPERTY(double gapPercentage READ gapPercentage WRITE setGapPercentage NOTIFY gapChanged)
    Q_PROPERTY(double gapMargin READ gapMargin WRITE setGapMargin NOTIFY gapChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY gapChanged)
public:
    explicit InputBorder(QQuickItem *parent = nullptr);

    double gapStart() const { return gapStart_; }
    void setGapStart(double v) { setGap(gapStart_, v); }
    double gapExtent() const { return gapExtent_; }
    void setGapExtent(double v) { setGap(gapExtent_, v); }
    double gapPercentage() const { return gapPercentage_; }
    void setGapPercentage(double v) { setGap(gapPercentage_, v); }
    double gapMargin() const { return gapMargin_; }
    void setGapMargin(double v) { setGap(gapMargin_, v); }
    bool rightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool v);

    // The border as a value, and the cut-out over `rect`.
    AppInputBorder border() const;
    std::optional<QRectF> strokeGap(const QRectF &rect) const override;

signals:
    void gapChanged();

private:
    void setGap(double &field, double value);

    double gapStart_ = -1;
    double gapExtent_ = 0;
    double gapPercentage_ = 0;
    double gapMargin_ = 4;
    bool rightToLeft_ = false;
};

} // namespace veltrin
