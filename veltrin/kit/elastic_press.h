#pragma once

// The kit's press feedback for glass controls. `PressTransform` swells and
// leans its content at paint time (a transform on its content item: no
// relayout, the content keeps its size) and tells followers whenever it
// moves; `ElasticPress` drives one from springs: a press swells the
// control by `grow` px along its longest side, a drag leans it toward the
// pointer held back by a rubber band, a release springs back (a short tap
// still swells almost fully first). `ElasticHover` regions inside report a
// hovering mouse, which swells the control by 0.4 of `grow`.

#include "veltrin/kit/spring.h"
#include "veltrin/ui/paint_deformer.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

class QPointingDevice;
class QPointerEvent;

namespace veltrin::kit {

// Whether a pointer event comes from a touch screen (hover is tracked only
// for the other pointers).
bool isTouch(const QPointerEvent *event);

// The press matrix of a surface `rect`: scale about the rect's centre by
// (1 + lift x k) x (1 + 0.5 x |pull| / side) per axis, k = grow / the longest
// side (at most 0.25), then a move by `pull`.
QMatrix4x4 pressMatrix(const QRectF &rect, double lift, QPointF pull, double grow);

class PressMatrixTransform;

class PressTransform : public QQuickItem, public PaintDeformer {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlListProperty<QObject> content READ content)
    Q_CLASSINFO("DefaultProperty", "content")
    Q_PROPERTY(QQuickItem *contentItem READ contentItem CONSTANT)
    // The swell, 0 at rest and 1 fully pressed.
    Q_PROPERTY(double lift READ lift WRITE setLift NOTIFY moved)
    // How far the control is pressed (not part of the transform: goo
    // surfaces read it).
    Q_PROPERTY(double press READ press WRITE setPress NOTIFY moved)
    Q_PROPERTY(QPointF pull READ pull WRITE setPull NOTIFY moved)
    Q_PROPERTY(double grow READ grow WRITE setGrow NOTIFY growChanged)
    // The visible surface inside the item; empty: the whole item.
    Q_PROPERTY(QRectF surfaceRect READ surfaceRect WRITE setSurfaceRect NOTIFY growChanged)
public:
    explicit PressTransform(QQuickItem *parent = nullptr);
    ~PressTransform() override;

    QQmlListProperty<QObject> content();
    QQuickItem *contentItem() const { return content_; }
    double lift() const { return lift_; }
    void setLift(double lift);
    double press() const { return press_; }
    void setPress(double press);
    QPointF pull() const { return pull_; }
    void setPull(QPointF pull);
    double grow() const { return grow_; }
    void setGrow(double grow);
    QRectF surfaceRect() const { return surfaceRect_; }
    void setSurfaceRect(const QRectF &rect);
    // The surface the press measures (surfaceRect, else the whole item).
    QRectF surface() const;

    // PaintDeformer.
    QMatrix4x4 deformation() const override;
    QQuickItem *deformedItem() const override { return content_; }
    int addDeformationFollower(std::function<void()> follower) override;
    void removeDeformationFollower(int id) override;
    double pressAmount() const override { return press_; }

signals:
    void moved();
    void growChanged();

protected:
    void geometryChange(const QRectF &next, const QRectF &previous) override;

private:
    void changed();

    QQuickItem *content_;
    PressMatrixTransform *transform_;
    double lift_ = 0;
    double press_ = 0;
    QPointF pull_;
    double grow_ = 16;
    QRectF surfaceRect_;
    std::vector<std::pair<int, std::function<void()>>> followers_;
    int nextFollower_ = 1;
    bool walking_ = false;
};

class ElasticPress : public veltrin::kit::PressTransform {
    Q_OBJECT
    QML_ELEMENT
    // A disabled press ignores pointers and does not swell on hover (the
    // item's own `enabled` would also disable the control inside).
    Q_PROPERTY(bool pressEnabled READ pressEnabled WRITE setPressEnabled NOTIFY optionsChanged)
    // Pull measured from the nearest point of the surface: no lean while
    // the pointer stays over it.
    Q_PROPERTY(bool pullFromEdges READ pullFromEdges WRITE setPullFromEdges NOTIFY optionsChanged)
    // The rubber band's dimension; below 0: 0.21875 x the surface's shorter side.
    Q_PROPERTY(double maxPull READ maxPull WRITE setMaxPull NOTIFY optionsChanged)
    Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)
public:
    explicit ElasticPress(QQuickItem *parent = nullptr);
    ~ElasticPress() override;

    bool pressEnabled() const { return enabled_; }
    void setPressEnabled(bool enabled);
    bool pullFromEdges() const { return pullFromEdges_; }
    void setPullFromEdges(bool edges);
    double maxPull() const { return maxPull_; }
    void setMaxPull(double limit);
    bool pressed() const { return pointer_.has_value(); }

    // The nearest press at or above `item`, or null.
    static ElasticPress *maybeOf(QQuickItem *item);
    // `box`'s bounds as drawn under every press above it (box coordinates).
    static QRectF paintBoundsOf(QQuickItem *box);
    // Calls `callback` whenever a press above `item` moves; the returned
    // function unsubscribes.
    static std::function<void()> followPresses(QQuickItem *item, std::function<void()> callback);

    // Driving a press from outside (a menu carrying a press across its
    // rows): scene positions.
    Q_INVOKABLE void pressAt(QPointF scenePosition);
    Q_INVOKABLE void drag(QPointF scenePosition);
    Q_INVOKABLE void release();
    // One hover region below started (true) or stopped (false) hovering.
    void hover(bool entered);

    const Spring &liftSpring() const { return lift_; }
    const Spring &hoverSpring() const { return hover_; }
    const Spring &pullXSpring() const { return pullX_; }
    const Spring &pullYSpring() const { return pullY_; }

signals:
    void optionsChanged();
    void pressedChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;

private:
    struct PointerKey {
        const QPointingDevice *device = nullptr;
        int id = 0;
        bool operator==(const PointerKey &) const = default;
    };
    // A pointer event (mouse or touch) seen directly or on the way to a
    // child; true when it belonged to the press.
    bool handlePointer(QPointerEvent *event);
    void swell(QPointF local);
    void pullToward(QPointF local);
    void releasePress();
    void settle();
    void apply();

    Spring lift_;
    Spring hover_;
    Spring pullX_;
    Spring pullY_;
    std::optional<PointerKey> pointer_;
    int hovers_ = 0;
    QPointF origin_;
    bool released_ = false;
    bool enabled_ = true;
    bool pullFromEdges_ = false;
    double maxPull_ = -1;
};

// A region inside an elastic press that swells it while a mouse hovers.
// Qt Quick hands a hover to one item of a stack only, so a region under a
// pointer area that watches the hover itself (a HoverHandler) is told by
// `hovered` instead: once that is set, the region's own hover events are off.
class ElasticHover : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
public:
    explicit ElasticHover(QQuickItem *parent = nullptr);
    ~ElasticHover() override;
    bool hovered() const { return pressState_ != nullptr; }
    void setHovered(bool hovered);

signals:
    void hoveredChanged();

protected:
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void enter();
    void leave();
    QPointer<ElasticPress> pressState_;
};

} // namespace veltrin::kit
