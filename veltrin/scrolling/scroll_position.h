#pragma once

// A scroll position: the pixels of one scrolling list within its extents,
// moved by one activity at a time (idle, a user's drag, a fling on the
// window's animation clock, or an activity of an owner's own kind), with
// its physics deciding what a drag, an edge, a resize and a release do.
//
// Owners that share a gesture with the list (a sheet around it) subclass
// the position: `drag()` returns the drag object every move of a claimed
// gesture goes through, `pointerScroll` takes each wheel step, and
// `beginActivity` sees every activity change; the ordinary behaviour
// stays reachable through the base class (`PositionDrag`).

#include "veltrin/scrolling/scroll_physics.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <memory>

namespace veltrin::scrolling {

class ScrollPosition;

class ScrollActivity {
public:
    virtual ~ScrollActivity() = default;
    // The position moves (a drag or a fling).
    virtual bool isScrolling() const { return false; }
    // Pixels per second, positive downward.
    virtual double velocity() const { return 0; }
};

// At rest.
class IdleScrollActivity : public ScrollActivity {};

// Held by a user's drag.
class DragScrollActivity : public ScrollActivity {
public:
    bool isScrolling() const override { return true; }
};

// A fling or a settle along a path, on the clock of the position's window.
class BallisticScrollActivity : public ScrollActivity, public ClockTicker {
public:
    BallisticScrollActivity(ScrollPosition *position, std::unique_ptr<MotionPath> path);
    ~BallisticScrollActivity() override;
    bool isScrolling() const override { return true; }
    double velocity() const override { return velocity_; }
    void tick(double seconds) override;

private:
    ScrollPosition *position_;
    std::unique_ptr<MotionPath> path_;
    QPointer<AnimationClock> clock_;
    double start_ = -1;
    double velocity_ = 0;
};

// One claimed gesture, move by move (view pixels, positive downward).
class ScrollDrag {
public:
    virtual ~ScrollDrag() = default;
    // The finger moved by `delta` since the last update.
    virtual void update(double delta) = 0;
    // Released at `velocity` (the finger's, pixels per second).
    virtual void end(double velocity) = 0;
    virtual void cancel() = 0;
};

// The ordinary drag of a position: the list follows the finger through
// its physics and flings on release.
class PositionDrag : public ScrollDrag {
public:
    explicit PositionDrag(ScrollPosition *position) : position_(position) {}
    void update(double delta) override;
    void end(double velocity) override;
    void cancel() override;

private:
    QPointer<ScrollPosition> position_;
};

class ScrollPosition : public QObject {
    Q_OBJECT
    Q_PROPERTY(double pixels READ pixels NOTIFY pixelsChanged)
    Q_PROPERTY(bool scrubbing READ scrubbing WRITE setScrubbing NOTIFY scrubbingChanged)
public:
    explicit ScrollPosition(std::shared_ptr<const ScrollPhysics> physics = {}, double initialPixels = 0,
                            QObject *parent = nullptr);
    ~ScrollPosition() override;

    double pixels() const { return metrics_.pixels; }
    const ScrollMetrics &metrics() const { return metrics_; }
    const ScrollPhysics &physics() const { return *physics_; }
    // Null: the clamping physics.
    void setPhysics(std::shared_ptr<const ScrollPhysics> physics);

    // A scrollbar's thumb is dragged over this position (owners then leave
    // the content's gestures alone).
    bool scrubbing() const { return scrubbing_; }
    void setScrubbing(bool scrubbing);

    ScrollActivity *activity() const { return activity_.get(); }
    bool isDragged() const { return dynamic_cast<DragScrollActivity *>(activity_.get()) != nullptr; }
    // Replaces the activity (subclasses may choose another in its place).
    virtual void beginActivity(std::unique_ptr<ScrollActivity> activity);
    void goIdle() { beginActivity(std::make_unique<IdleScrollActivity>()); }
    // A fling (or a settle back inside) at `velocity` (pixels per second,
    // positive downward), else idle.
    void goBallistic(double velocity);

    // Moves to `value` through the edges; returns the overscroll refused.
    double setPixels(double value);
    // Moves to `value` at once (within the extents), idle.
    void jumpTo(double value);
    // A user's drag moved the finger by `delta`.
    void applyUserOffset(double delta);

    // Starts a user's drag.
    virtual std::unique_ptr<ScrollDrag> drag();
    // A wheel or trackpad step of `delta` pixels (positive: towards the
    // end); false when the step moved nothing here (it then goes on to the
    // items around the list).
    virtual bool pointerScroll(double delta);

    // The list's extents and viewport after its layout.
    void applyDimensions(double minExtent, double maxExtent, double viewport, bool reversed);
    // The list moved itself (a jump to an item): the position follows.
    void correctPixels(double pixels);

    // The window whose clock runs the flings.
    void setWindow(QQuickWindow *window) { window_ = window; }
    QQuickWindow *window() const { return window_; }

signals:
    void pixelsChanged();
    void activityChanged();
    void scrubbingChanged();

protected:
    // Where the pixels go for new dimensions (`now` holds the new ones and
    // the pixels so far): an end-anchored list keeps its end in place; the
    // physics then adjusts.
    virtual double correctForNewDimensions(const ScrollMetrics &old, const ScrollMetrics &now);

private:
    std::shared_ptr<const ScrollPhysics> physics_;
    ScrollMetrics metrics_;
    double initialPixels_;
    std::unique_ptr<ScrollActivity> activity_;
    QPointer<QQuickWindow> window_;
    bool scrubbing_ = false;
};

} // namespace veltrin::scrolling
