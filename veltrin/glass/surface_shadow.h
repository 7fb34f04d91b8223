#pragma once

// Box shadows around a rounded superellipse. Glass panes, frosted surfaces
// without glass, the dock and popup cards draw them. A surface at rest
// (`SurfaceShadow`) draws a picture of its blurred shape made once per size,
// radius and shadows and shared through the window's bounded cache; shapes
// that move with every frame (glass panes, goo) draw a signed distance of
// the blurred shape through the shadow program where it runs, outside the
// shape only, and the same picture elsewhere (the software scene graph, a
// renderer without the program).

#include "veltrin/ui/superellipse.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqml.h>

class QPainter;
class QQuickWindow;
class QSGNode;

namespace veltrin::glass {

// One box shadow: colour, offset, blur radius and spread radius (the blur
// style is always the normal one).
struct BoxShadow {
    Q_GADGET
    QML_VALUE_TYPE(boxShadow)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QPointF offset MEMBER offset)
    Q_PROPERTY(double blurRadius MEMBER blurRadius)
    Q_PROPERTY(double spreadRadius MEMBER spreadRadius)
public:
    QColor color = Qt::black;
    QPointF offset;
    double blurRadius = 0;
    double spreadRadius = 0;
    bool operator==(const BoxShadow &) const = default;
};

// The Gaussian sigma of a blur radius: radius x 0.57735 + 0.5 above 0, else 0.
double shadowSigma(double blurRadius);
// How far outside `rect` the farthest of `shadows` reaches: |offset| +
// positive spread + 3 sigma, at least 0.
double shadowReach(const QList<BoxShadow> &shadows);

// Plain shadows: each shadow's superellipse (the rect moved by the offset,
// grown by the spread) filled with its colour through a Gaussian blur.
void paintShadows(QPainter &painter, const QRectF &rect, const RadiusSet &radii, const QList<BoxShadow> &shadows);
// The same, clipped to the ring outside the shape: nothing inside it.
void paintOuterShadows(QPainter &painter, const QRectF &rect, const RadiusSet &radii, const QList<BoxShadow> &shadows);

// A picture of the outer shadows of a `size` shape (logical pixels) at
// `dpr`, the shape's top-left at `margin` (= shadowReach) in it; with
// `outside` false the plain shadows (also under the shape).
QImage outerShadowImage(QSizeF size, const RadiusSet &radii, const QList<BoxShadow> &shadows, double dpr,
                        bool outside = true);

// How a shadow node draws: `Fitting` through the shadow program where it
// runs (cheap to change every frame, as a moving shape needs), `Picture`
// always from a picture made once per size, radius and shadows and kept in
// the window's bounded cache (cheap to draw, as a shape at rest needs).
enum class ShadowDrawing { Fitting, Picture };

// The scene-graph node of a shape's outer shadows: one quad per shadow
// through the shadow program, or the cached picture where the program
// cannot run or `drawing` asks for it. `update` changes nothing when
// nothing changed.
QSGNode *updateShadowNode(QSGNode *old, QQuickItem *item, const QRectF &rect, const RadiusSet &radii,
                          const QList<BoxShadow> &shadows, bool outside = true,
                          ShadowDrawing drawing = ShadowDrawing::Fitting);

// Shadow pictures made so far in the process, and those a window keeps
// (for tests).
int shadowPicturesMade();
int shadowPicturesKept(QQuickWindow *window);

// Paints `shadows` around a rounded superellipse over the whole item, from
// the window's shared picture of them:
// outside it only (the shadow painter of a surface whose own fill is
// opaque), or with `outside` false also under it (a translucent fill shows
// its shadow through).
class SurfaceShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(bool outside READ outside WRITE setOutside NOTIFY changed)
    Q_PROPERTY(QList<veltrin::glass::BoxShadow> shadows READ shadows WRITE setShadows NOTIFY changed)
public:
    explicit SurfaceShadow(QQuickItem *parent = nullptr);
    double radius() const { return radius_; }
    void setRadius(double radius);
    bool outside() const { return outside_; }
    void setOutside(bool outside);
    const QList<BoxShadow> &shadows() const { return shadows_; }
    void setShadows(const QList<BoxShadow> &shadows);

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    double radius_ = 0;
    bool outside_ = true;
    QList<BoxShadow> shadows_;
};

} // namespace veltrin::glass
