#pragma once

// The scroll controller: the parent item of a list whose own gestures are
// off (`ListView { interactive: false }`, or any Flickable). It filters the
// pointer and touch events meant for the list's items and takes a gesture
// once it moves vertically past the drag distance; each move then goes
// through its position's drag object, the release flings, and wheel and
// trackpad steps go to the position's `pointerScroll`. The position drives
// the list's `contentY`; the list's extents and height come back into the
// position after each layout.
//
//   ScrollController {
//       anchors.fill: parent
//       ListView { anchors.fill: parent; interactive: false; model: 1000; delegate: ... }
//   }
//
// The position comes from the nearest `PrimaryScroll.source` above (an
// owner such as a sheet publishes one, so its content shares gestures
// with it), or from the controller's own `source`; without either it is a
// plain position. Taps and presses that do not move reach the items as
// usual.

#include "veltrin/scrolling/scroll_position.h"
#include "veltrin/ui/scope.h"
#include "veltrin/ui/velocity_tracker.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace veltrin::scrolling {

// Makes the positions of the controllers below an owner.
class ScrollPositionSource : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit ScrollPositionSource(QObject *parent = nullptr) : QObject(parent) {}
    // A new position for one controller (which owns it).
    virtual ScrollPosition *createPosition(std::shared_ptr<const ScrollPhysics> physics) = 0;
};

// `PrimaryScroll.source: …` on an item: the controllers below take their
// position from it.
class PrimaryScroll : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("PrimaryScroll is an attached type")
    QML_ATTACHED(veltrin::scrolling::PrimaryScroll)
    Q_PROPERTY(veltrin::scrolling::ScrollPositionSource *source READ source WRITE setSource RESET resetSource NOTIFY
                   sourceChanged)
public:
    explicit PrimaryScroll(QObject *owner);
    ~PrimaryScroll() override;
    static PrimaryScroll *qmlAttachedProperties(QObject *object);
    ScrollPositionSource *source() const;
    void setSource(ScrollPositionSource *source);
    void resetSource() { unpublish(); }
    // The source that holds for `item` (null when none).
    static ScrollPositionSource *of(QQuickItem *item);

signals:
    void sourceChanged();

protected:
    QVariant fallback() const override { return QVariant::fromValue<QObject *>(nullptr); }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit sourceChanged(); }
};

class ScrollController : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The list it drives (default: its first child with a contentY).
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    // Takes the position of the nearest PrimaryScroll source (default).
    Q_PROPERTY(bool primary READ primary WRITE setPrimary NOTIFY primaryChanged)
    Q_PROPERTY(veltrin::scrolling::ScrollPositionSource *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(
        veltrin::scrolling::PhysicsChoice *physics READ physicsChoice WRITE setPhysicsChoice NOTIFY physicsChanged)
    Q_PROPERTY(double initialOffset READ initialOffset WRITE setInitialOffset NOTIFY initialOffsetChanged)
    // Anchored at its end (a chat-like list).
    Q_PROPERTY(bool reversed READ reversed WRITE setReversed NOTIFY reversedChanged)
    Q_PROPERTY(double pixels READ pixels NOTIFY pixelsChanged)
    // A gesture of this controller moves the list or its owner.
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    // Off: the controller takes no gesture and no wheel step (the list
    // still follows its position), so scroll views below keep their own.
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY interactiveChanged)
public:
    explicit ScrollController(QQuickItem *parent = nullptr);
    ~ScrollController() override;

    QQuickItem *target() const { return target_; }
    void setTarget(QQuickItem *target);
    bool primary() const { return primary_; }
    void setPrimary(bool primary);
    ScrollPositionSource *source() const { return source_; }
    void setSource(ScrollPositionSource *source);
    PhysicsChoice *physicsChoice() const { return physicsChoice_; }
    void setPhysicsChoice(PhysicsChoice *choice);
    // C++: any physics chain.
    void setPhysics(std::shared_ptr<const ScrollPhysics> physics);
    double initialOffset() const { return initialOffset_; }
    void setInitialOffset(double offset);
    bool reversed() const { return reversed_; }
    void setReversed(bool reversed);

    ScrollPosition *position() const { return position_; }
    double pixels() const { return position_ ? position_->pixels() : 0; }
    bool dragging() const { return drag_ != nullptr; }
    bool interactive() const { return interactive_; }
    void setInteractive(bool interactive);

    // Pixels of one wheel notch (120 eighths of a degree).
    static double wheelStep();

signals:
    void targetChanged();
    void primaryChanged();
    void sourceChanged();
    void physicsChanged();
    void initialOffsetChanged();
    void reversedChanged();
    void pixelsChanged();
    void draggingChanged();
    void interactiveChanged();
    void positionChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;
    void wheelEvent(QWheelEvent *event) override;

private slots:
    // The list's extents or height changed; the list moved itself.
    void syncDimensions();
    void targetMoved();

private:
    // The pointer side; true when the event is taken.
    bool handlePointer(QPointerEvent *event, bool onSelf);
    void pressed(QPointF scene, ulong time);
    bool moved(QPointerEvent *event, QPointF scene, ulong time);
    void released(ulong time);
    void cancelled();
    void rebuildPosition();
    void findTarget();
    void pushPixels();
    std::shared_ptr<const ScrollPhysics> currentPhysics() const;

    QPointer<QQuickItem> target_;
    bool primary_ = true;
    QPointer<ScrollPositionSource> source_;
    QPointer<ScrollPositionSource> positionFrom_;
    QPointer<PhysicsChoice> physicsChoice_;
    std::shared_ptr<const ScrollPhysics> physics_;
    double initialOffset_ = 0;
    bool reversed_ = false;
    bool interactive_ = true;
    QPointer<ScrollPosition> position_;
    PrimaryScroll *scope_ = nullptr;
    QList<QMetaObject::Connection> targetConnections_;
    bool completed_ = false;
    bool writing_ = false;

    // The gesture.
    bool tracking_ = false;
    int pointId_ = -1;
    const QPointingDevice *device_ = nullptr;
    QPointF start_;
    double lastY_ = 0;
    ui::VelocityTracker velocity_;
    std::unique_ptr<ScrollDrag> drag_;
};

} // namespace veltrin::scrolling
