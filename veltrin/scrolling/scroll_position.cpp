/*
 * Moves a list's pixels by one activity at a time and carries them over when its dimensions
 * change. A drag sends its moves through applyUserOffset() to setPixels() and its release to
 * goBallistic(), which asks the physics for a path. With a window, that path runs as a
 * BallisticScrollActivity whose ticks call setPixels() until it ends in goIdle(). Replacing the
 * activity destroys the old one, which is how a fling is stopped. No release flings before
 * applyDimensions() has supplied the first extents.
 */
#include "veltrin/scrolling/scroll_position.h"

#include <algorithm>
#include <cmath>

namespace veltrin::scrolling {

BallisticScrollActivity::BallisticScrollActivity(ScrollPosition *position, std::unique_ptr<MotionPath> path)
    : position_(position), path_(std::move(path)) {
    velocity_ = path_->dx(0);
    if (QQuickWindow *window = position->window()) {
        clock_ = AnimationClock::of(window);
        clock_->add(this);
        // The fling starts at the frame of the release.
        start_ = clock_->now();
    }
}

BallisticScrollActivity::~BallisticScrollActivity() {
    if (clock_) {
        // The clock must not tick a destroyed activity; clock_ is null if the clock went away
        // first.
        clock_->remove(this);
    }
}

void BallisticScrollActivity::tick(double seconds) {
    if (start_ < 0) {
        start_ = seconds;
    }
    const double t = seconds - start_;
    // Updated before setPixels(), because a listener to its signal may ask for velocity().
    velocity_ = path_->dx(t);
    const bool done = path_->isDone(t);
    position_->setPixels(done ? path_->restX() : path_->x(t));
    if (done) {
        // Ends this activity (and destroys it): nothing after this line.
        position_->goIdle();
    }
}

void PositionDrag::update(double delta) {
    if (position_ && position_->physics().shouldAcceptUserOffset(position_->metrics())) {
        position_->applyUserOffset(delta);
    }
}

void PositionDrag::end(double velocity) {
    if (position_) {
        // A finger moving up at -800 scrolls towards the end, so the position flings at +800.
        position_->goBallistic(-velocity);
    }
}

void PositionDrag::cancel() {
    if (position_) {
        position_->goBallistic(0);
    }
}

ScrollPosition::ScrollPosition(std::shared_ptr<const ScrollPhysics> physics, double initialPixels, QObject *parent)
    : QObject(parent), initialPixels_(initialPixels), activity_(std::make_unique<IdleScrollActivity>()) {
    setPhysics(std::move(physics));
    metrics_.pixels = initialPixels;
}

ScrollPosition::~ScrollPosition() = default;

void ScrollPosition::setPhysics(std::shared_ptr<const ScrollPhysics> physics) {
    // physics_ must not be null, since physics() dereferences it. A fling already running keeps
    // the path it started with.
    physics_ = physics ? std::move(physics) : std::make_shared<ClampingScrollPhysics>();
}

void ScrollPosition::setScrubbing(bool scrubbing) {
    if (scrubbing_ != scrubbing) {
        scrubbing_ = scrubbing;
        emit scrubbingChanged();
    }
}

void ScrollPosition::beginActivity(std::unique_ptr<ScrollActivity> activity) {
    // The old activity goes after the new one is in place: a fling ending
    // itself from its own tick returns into a live position.
    std::unique_ptr<ScrollActivity> old = std::exchange(activity_, std::move(activity));
    old.reset();
    emit activityChanged();
}

void ScrollPosition::goBallistic(double velocity) {
    std::unique_ptr<MotionPath> path =
        metrics_.hasDimensions ? physics_->createBallisticSimulation(metrics_, velocity) : nullptr;
    if (!path) {
        goIdle();
        return;
    }
    if (!window_) {
        // No clock to run on: straight to where it would rest.
        setPixels(path->restX());
        goIdle();
        return;
    }
    beginActivity(std::make_unique<BallisticScrollActivity>(this, std::move(path)));
}

double ScrollPosition::setPixels(double value) {
    if (value == metrics_.pixels) {
        return 0;
    }
    const double overscroll = physics_->applyBoundaryConditions(metrics_, value);
    const double next = value - overscroll;
    if (next != metrics_.pixels) {
        metrics_.pixels = next;
        emit pixelsChanged();
    }
    return overscroll;
}

void ScrollPosition::jumpTo(double value) {
    // Idle first, so that a running fling cannot carry the list off the target at its next tick.
    goIdle();
    const double next = metrics_.hasDimensions ? metrics_.clamped(value) : value;
    if (next != metrics_.pixels) {
        metrics_.pixels = next;
        emit pixelsChanged();
    }
}

void ScrollPosition::applyUserOffset(double delta) {
    // Dragging down by 15 from 200 gives 185 when the physics passes the full offset.
    setPixels(metrics_.pixels - physics_->applyPhysicsToUserOffset(metrics_, delta));
}

std::unique_ptr<ScrollDrag> ScrollPosition::drag() {
    beginActivity(std::make_unique<DragScrollActivity>());
    return std::make_unique<PositionDrag>(this);
}

bool ScrollPosition::pointerScroll(double delta) {
    if (delta == 0 || !metrics_.hasDimensions) {
        return false;
    }
    const double target = metrics_.clamped(metrics_.pixels + delta);
    // At 980 with maxExtent 1000, a step of 50 moves to 1000 and returns true; the next one
    // returns false and leaves the activity alone.
    if (target == metrics_.pixels) {
        return false;
    }
    jumpTo(target);
    return true;
}

void ScrollPosition::applyDimensions(double minExtent, double maxExtent, double viewport, bool reversed) {
    maxExtent = std::max(minExtent, maxExtent);
    const ScrollMetrics old = metrics_;
    ScrollMetrics now = metrics_;
    now.minExtent = minExtent;
    now.maxExtent = maxExtent;
    now.viewport = viewport;
    now.reversed = reversed;
    now.hasDimensions = true;
    if (!old.hasDimensions) {
        // The first layout: the initial offset, within the extents (the
        // largest double opens a list at its end).
        now.pixels = now.clamped(initialPixels_);
        metrics_ = now;
        // Sent even if the number did not change: with hasDimensions now set, scrolled() can
        // answer differently.
        emit pixelsChanged();
        return;
    }
    if (old.minExtent == now.minExtent && old.maxExtent == now.maxExtent && old.viewport == now.viewport &&
        old.reversed == now.reversed) {
        return;
    }
    now.pixels = correctForNewDimensions(old, now);
    const bool moved = now.pixels != old.pixels;
    // Stored before the signal, so listeners see the new extents together with the new pixels.
    metrics_ = now;
    if (moved) {
        emit pixelsChanged();
    }
    // A drag or fling in progress keeps control; only a resting list is settled here. If it rests
    // at 900 and maxExtent drops to 600, the clamping physics brings it to 600.
    if (!activity_->isScrolling() && metrics_.outOfRange()) {
        goBallistic(0);
    }
}

void ScrollPosition::correctPixels(double pixels) {
    // Neither clamped nor passed to the physics, and the current activity goes on.
    if (pixels != metrics_.pixels) {
        metrics_.pixels = pixels;
        emit pixelsChanged();
    }
}

double ScrollPosition::correctForNewDimensions(const ScrollMetrics &old, const ScrollMetrics &now) {
    ScrollMetrics corrected = now;
    if (now.reversed && old.hasDimensions) {
        const double grown = now.viewport - old.viewport;
        if (grown != 0) {
            // Keeps pixels plus viewport constant as far as the extents allow. A viewport
            // shrinking from 600 to 400 gives grown -200, so 300 becomes 500 and the bottom edge
            // stays at 900.
            corrected.pixels = now.clamped(now.pixels - grown);
        }
    }
    return physics_->adjustPositionForNewDimensions(old, corrected, activity_->isScrolling(), activity_->velocity());
}

} // namespace veltrin::scrolling
