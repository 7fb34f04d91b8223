/*
 * Decides how far a scroll position may move and what follows a release. Every ScrollPhysics
 * answer comes from the parent when there is one, so a default counts only at the end of the
 * chain; ClampingScrollPhysics overrides just the edge and fling answers. A release becomes a
 * MotionPath: a jump back inside, a friction run cut at the extents, or null for staying put.
 * PhysicsChoice objects linked in QML are turned into such a chain by physics().
 */
#include "veltrin/scrolling/scroll_physics.h"

#include <algorithm>
#include <cmath>

namespace veltrin::scrolling {

double ScrollMetrics::clamped(double value) const {
    // std::clamp needs a low bound that is not above the high one. With extents 0 and -20 the max
    // makes both bounds 0, so the result is minExtent.
    return std::clamp(value, minExtent, std::max(minExtent, maxExtent));
}

double ScrollPhysics::applyPhysicsToUserOffset(const ScrollMetrics &metrics, double offset) const {
    return parent_ ? parent_->applyPhysicsToUserOffset(metrics, offset) : offset;
}

bool ScrollPhysics::shouldAcceptUserOffset(const ScrollMetrics &metrics) const {
    if (parent_) {
        return parent_->shouldAcceptUserOffset(metrics);
    }
    return metrics.pixels != 0 || metrics.minExtent != metrics.maxExtent;
}

double ScrollPhysics::applyBoundaryConditions(const ScrollMetrics &metrics, double value) const {
    return parent_ ? parent_->applyBoundaryConditions(metrics, value) : 0;
}

double ScrollPhysics::adjustPositionForNewDimensions(const ScrollMetrics &old, const ScrollMetrics &now, bool scrolling,
                                                     double velocity) const {
    return parent_ ? parent_->adjustPositionForNewDimensions(old, now, scrolling, velocity) : now.pixels;
}

std::unique_ptr<MotionPath> ScrollPhysics::createBallisticSimulation(const ScrollMetrics &metrics,
                                                                     double velocity) const {
    return parent_ ? parent_->createBallisticSimulation(metrics, velocity) : nullptr;
}

double ScrollPhysics::minFlingVelocity() const { return parent_ ? parent_->minFlingVelocity() : 50; }

double ClampingScrollPhysics::applyBoundaryConditions(const ScrollMetrics &m, double value) const {
    // The cases return only the refused part, which setPixels() subtracts. With extents 0 to 100,
    // a move from 30 to -20 returns -20 and lands at 0. From 120, already outside, a move to 130
    // is refused by 10, while one to 110 is accepted so the list can come back.
    if (value < m.pixels && m.pixels <= m.minExtent) {
        return value - m.pixels; // further past the top
    }
    if (m.maxExtent <= m.pixels && m.pixels < value) {
        return value - m.pixels; // further past the end
    }
    if (value < m.minExtent && m.minExtent < m.pixels) {
        return value - m.minExtent; // hits the top
    }
    if (m.pixels < m.maxExtent && m.maxExtent < value) {
        return value - m.maxExtent; // hits the end
    }
    return 0;
}

namespace {

// A fling under friction that stops where it meets an edge.
class ClampedFriction : public MotionPath {
public:
    ClampedFriction(double position, double velocity, double low, double high)
        : simulation_(ClampingScrollPhysics::kDrag, position, velocity, {0.5, 10}), low_(low), high_(high) {}
    double x(double seconds) const override { return std::clamp(simulation_.x(seconds), low_, high_); }
    double dx(double seconds) const override { return edged(seconds) ? 0 : simulation_.dx(seconds); }
    bool isDone(double seconds) const override { return simulation_.isDone(seconds) || edged(seconds); }
    // Friction that would end at 1400 with high_ at 1000 rests at 1000.
    double restX() const override { return std::clamp(simulation_.finalX(), low_, high_); }

private:
    bool edged(double seconds) const {
        const double x = simulation_.x(seconds);
        return x <= low_ || x >= high_;
    }
    FrictionSimulation simulation_;
    double low_, high_;
};

// Back inside the extents at once (a clamping list never shows overscroll).
class Jump : public MotionPath {
public:
    explicit Jump(double to) : to_(to) {}
    double x(double) const override { return to_; }
    double dx(double) const override { return 0; }
    // Done from time 0, so the first tick sets the target and ends the activity.
    bool isDone(double) const override { return true; }
    double restX() const override { return to_; }

private:
    double to_;
};

} // namespace

std::unique_ptr<MotionPath> ClampingScrollPhysics::createBallisticSimulation(const ScrollMetrics &m,
                                                                             double velocity) const {
    // Comes before the speed check: a release at velocity 0 must still bring an out-of-range
    // position back.
    if (m.outOfRange()) {
        return std::make_unique<Jump>(m.clamped(m.pixels));
    }
    if (std::abs(velocity) < minFlingVelocity()) {
        return nullptr;
    }
    if ((velocity > 0 && m.pixels >= m.maxExtent) || (velocity < 0 && m.pixels <= m.minExtent)) {
        return nullptr;
    }
    return std::make_unique<ClampedFriction>(m.pixels, velocity, m.minExtent, std::max(m.minExtent, m.maxExtent));
}

void PhysicsChoice::setParentPhysics(PhysicsChoice *parent) {
    // Only a direct link to itself is refused here; longer loops are cut in physics().
    if (parent == parent_ || parent == this) {
        return;
    }
    parent_ = parent;
    emit changed();
}

std::shared_ptr<const ScrollPhysics> PhysicsChoice::physics() const {
    // A chain that loops back ends at the first repeated link.
    std::vector<const PhysicsChoice *> chain;
    for (const PhysicsChoice *c = this; c && std::find(chain.begin(), chain.end(), c) == chain.end(); c = c->parent_) {
        chain.push_back(c);
    }
    std::shared_ptr<const ScrollPhysics> built;
    // Built from the far end, since make() needs the finished parent. Links A to B to C give C
    // over null, then B over C, then A over B, and A's physics is returned.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        built = (*it)->make(built);
    }
    return built;
}

} // namespace veltrin::scrolling
