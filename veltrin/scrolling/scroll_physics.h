#pragma once

// How a scroll position reacts to the finger, to its edges, to a change of
// its dimensions and to a fling: a chain of physics, each asking its parent
// for what it does not decide itself (the last in the chain answers with
// the plain defaults below). Physics are immutable values shared by the
// positions that use them; a variant is a subclass that overrides the few
// answers it changes and passes the rest to its parent.
//
// Pixels run downward in view coordinates (the list's contentY): the
// smallest value shows the list's visual top. A reversed (end-anchored)
// list keeps that coordinate; only its anchoring differs.

#include "veltrin/ui/animation_clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin::scrolling {

// Where a position stands: its pixels within the extents and the length of
// its viewport.
struct ScrollMetrics {
    double pixels = 0;
    double minExtent = 0;
    double maxExtent = 0;
    double viewport = 0;
    // Anchored at the end (a chat-like list): its viewport grows and
    // shrinks at the top.
    bool reversed = false;
    // The extents are known (the list was laid out once).
    bool hasDimensions = false;

    // The content has moved away from its visual top.
    bool scrolled() const { return hasDimensions && pixels > minExtent + 1e-10; }
    bool outOfRange() const { return pixels < minExtent || pixels > maxExtent; }
    double clamped(double value) const;
};

class ScrollPhysics {
public:
    explicit ScrollPhysics(std::shared_ptr<const ScrollPhysics> parent = {}) : parent_(std::move(parent)) {}
    virtual ~ScrollPhysics() = default;

    const std::shared_ptr<const ScrollPhysics> &parent() const { return parent_; }

    // The part of a user's drag `offset` (view pixels, positive when the
    // finger moves down) the position applies. Default: all of it.
    virtual double applyPhysicsToUserOffset(const ScrollMetrics &metrics, double offset) const;
    // Whether a user's drag moves the position at all. Default: when there
    // is something to scroll or the position is not at 0.
    virtual bool shouldAcceptUserOffset(const ScrollMetrics &metrics) const;
    // The part of a move to `value` the edges refuse (the overscroll).
    // Default: none.
    virtual double applyBoundaryConditions(const ScrollMetrics &metrics, double value) const;
    // Where the position goes when its extents or viewport change (`now`
    // holds the new dimensions and the pixels so far). Default: it stays.
    virtual double adjustPositionForNewDimensions(const ScrollMetrics &old, const ScrollMetrics &now, bool scrolling,
                                                  double velocity) const;
    // The motion after a release at `velocity` (pixels per second, positive
    // downward), or null when the position rests where it is. Default:
    // none.
    virtual std::unique_ptr<MotionPath> createBallisticSimulation(const ScrollMetrics &metrics, double velocity) const;
    // Slower releases do not fling.
    virtual double minFlingVelocity() const;

private:
    std::shared_ptr<const ScrollPhysics> parent_;
};

// The desktop physics: the position never leaves its extents, and a fling
// coasts under friction to a stop at the latest at an edge.
class ClampingScrollPhysics : public ScrollPhysics {
public:
    using ScrollPhysics::ScrollPhysics;
    // Per second the velocity keeps this factor (the kit's fling drag).
    static constexpr double kDrag = 0.135;

    double applyBoundaryConditions(const ScrollMetrics &metrics, double value) const override;
    std::unique_ptr<MotionPath> createBallisticSimulation(const ScrollMetrics &metrics, double velocity) const override;
};

// Physics chosen in QML: `physics: ClampingPhysics {}` on a scroll
// controller. A subclass names the physics it makes over the chain of its
// `parentPhysics` (further variants plug in the same way).
class PhysicsChoice : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(
        veltrin::scrolling::PhysicsChoice *parentPhysics READ parentPhysics WRITE setParentPhysics NOTIFY changed)
public:
    explicit PhysicsChoice(QObject *parent = nullptr) : QObject(parent) {}
    PhysicsChoice *parentPhysics() const { return parent_; }
    void setParentPhysics(PhysicsChoice *parent);
    // The whole chain: this choice's physics over its parent's.
    std::shared_ptr<const ScrollPhysics> physics() const;

signals:
    void changed();

protected:
    virtual std::shared_ptr<const ScrollPhysics> make(std::shared_ptr<const ScrollPhysics> parent) const = 0;

private:
    PhysicsChoice *parent_ = nullptr;
};

class ClampingPhysics : public PhysicsChoice {
    Q_OBJECT
    QML_ELEMENT
public:
    using PhysicsChoice::PhysicsChoice;

protected:
    std::shared_ptr<const ScrollPhysics> make(std::shared_ptr<const ScrollPhysics> parent) const override {
        return std::make_shared<ClampingScrollPhysics>(std::move(parent));
    }
};

} // namespace veltrin::scrolling
