#pragma once

// Where a route's content stands in its navigator: the host applies the
// route's transition at paint time (slides are item positions, fades
// page-coloured rectangles over the page, no offscreen layer) and detects
// a drag back on the content.

#include "veltrin/navigation/page_transition.h"
#include "veltrin/ui/velocity_tracker.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <vector>

namespace veltrin::navigation {

class Route;

// Plain rectangles in colours (alpha blended), one node each.
class FillItem : public QQuickItem {
    Q_OBJECT
public:
    explicit FillItem(QQuickItem *parent = nullptr);
    struct Rect {
        QRectF rect;
        QColor color;
        bool operator==(const Rect &o) const { return rect == o.rect && color == o.color; }
    };
    void setRects(std::vector<Rect> rects);
    const std::vector<Rect> &rects() const { return rects_; }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    std::vector<Rect> rects_;
};

class RouteHost : public FillItem {
    Q_OBJECT
public:
    RouteHost(Route *route, QQuickItem *parent);
    ~RouteHost() override;

    Route *route() const { return route_; }
    // Holds the route's content (sized as the host).
    QQuickItem *contentHolder() const { return holder_; }
    // The page as drawn: the outer slide (its x is the outer slide).
    FillItem *slide() const { return slide_; }
    QColor pageColor() const;
    // Applies the route's transition now.
    void apply();
    // The route goes: a drag in progress is aborted.
    void release();
    const TransitionFrame &lastFrame() const { return frame_; }

protected:
    void geometryChange(const QRectF &next, const QRectF &previous) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    // The drag back's pointer side; true when the event is taken.
    bool pointerPressed(QPointF scene, ulong timestamp);
    bool pointerMoved(QPointF scene, ulong timestamp);
    bool pointerReleased(QPointF scene, ulong timestamp);
    double sign() const;

    Route *route_;
    FillItem *slide_;
    QQuickItem *inner_;
    QQuickItem *holder_;
    FillItem *cover_;
    TransitionFrame frame_;
    // Drag back.
    bool tracking_ = false;
    bool driving_ = false;
    // The press landed on the host itself (it holds the grab).
    bool grabbing_ = false;
    QPointF start_;
    QPointF last_;
    ui::VelocityTracker velocity_;
};

} // namespace veltrin::navigation
