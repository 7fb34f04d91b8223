/*
 * Moves one value between 0 and 1 on the ticks of a window's clock and reports value and status
 * through signals. Timed and path runs all start in run(), which replaces the run before it;
 * tick() then advances the value and finish() settles the status. A run and a place on the clock
 * are separate things: a muted controller, or one without a window, keeps its run but gets no
 * ticks until it joins. Gestures bypass runs with setValue().
 */
#include "veltrin/navigation/route_animation.h"

#include "veltrin/kit/motion.h"

#include <algorithm>
#include <cmath>

namespace veltrin::navigation {

namespace curves {

double emphasized(double t) {
    if (t <= 0 || t >= 1) {
        return std::clamp(t, 0.0, 1.0);
    }
    // Two cubics through (0, 0), the midpoint and (1, 1), each scaled
    // into its part of the square.
    constexpr double mx = 0.166666;
    constexpr double my = 0.4;
    // Dividing by mx and my stretches this part to the unit square cubicBezier works in, and the
    // result is scaled back. At t = 0.083333 the curve is asked at 0.5 and its answer multiplied
    // by 0.4.
    if (t < mx) {
        return kit::cubicBezier(0.05 / mx, 0 / my, 0.133333 / mx, 0.06 / my, t / mx) * my;
    }
    const double sx = 1 - mx;
    const double sy = 1 - my;
    return kit::cubicBezier((0.208333 - mx) / sx, (0.82 - my) / sy, (0.25 - mx) / sx, (1 - my) / sy, (t - mx) / sx) *
               sy +
           my;
}

double standard(double t) { return kit::cubicBezier(0.4, 0, 0.2, 1, t); }

// The standard curve turned half round about the middle of the square: at 0.25 it gives 1 -
// standard(0.75).
double standardFlipped(double t) { return 1 - standard(1 - t); }

double interval(double begin, double end, const std::function<double(double)> &curve, double t) {
    if (t <= begin) {
        return 0;
    }
    if (t >= end) {
        return 1;
    }
    return curve((t - begin) / (end - begin));
}

} // namespace curves

RouteAnimation::RouteAnimation(QObject *parent) : QObject(parent) {}

RouteAnimation::~RouteAnimation() { leaveClock(); }

void RouteAnimation::setDurations(int forwardMs, int reverseMs) {
    forwardMs_ = std::max(0, forwardMs);
    reverseMs_ = std::max(0, reverseMs);
}

void RouteAnimation::setWindow(QQuickWindow *window) {
    if (window == window_) {
        return;
    }
    leaveClock();
    window_ = window;
    if (run_) {
        // Carries on from where it stood, on the new clock.
        run_->from = value_;
        // A start read from the old clock means nothing on the new one, so the next tick sets it
        // again.
        run_->start.reset();
        joinClock();
    }
}

void RouteAnimation::forward() {
    // The time shrinks with the way left: from 0.25, a full duration of 300 ms becomes 225 ms.
    const double ms = kit::motionDuration(forwardMs_) * (1 - value_);
    run({value_, 1, ms / 1000.0, [](double t) { return t; }, {}}, Forward);
}

void RouteAnimation::reverse() {
    const double ms = kit::motionDuration(reverseMs_) * value_;
    run({value_, 0, ms / 1000.0, [](double t) { return t; }, {}}, Reverse);
}

void RouteAnimation::animateTo(double target, int ms, std::function<double(double)> curve) {
    target = std::clamp(target, 0.0, 1.0);
    // Unlike forward() and reverse(), the full `ms` is used however short the way. A target equal
    // to the value counts as Forward and ends at once in run().
    const Status direction = target >= value_ ? Forward : Reverse;
    run({value_, target, kit::motionDuration(ms) / 1000.0, std::move(curve), {}}, direction);
}

void RouteAnimation::runPath(std::shared_ptr<const MotionPath> path, Status direction) {
    // The 1 for seconds is not used, since tick() follows the path instead. Braced initializers
    // run left to right, so restX() is read before the path is moved away.
    Run next{value_, path->restX(), 1, [](double t) { return t; }, {}, std::move(path)};
    run(std::move(next), direction);
}

void RouteAnimation::run(Run next, Status direction) {
    forwardDirection_ = direction == Forward;
    leaveClock();
    run_.reset();
    if (!next.path && (next.seconds <= 0 || next.from == next.to)) {
        if (value_ != next.to) {
            value_ = next.to;
            emit valueChanged();
        }
        // The end at once (also when already there).
        setStatus(direction);
        // Listeners see the direction first and the end status after it, even for a run of no
        // length.
        finish();
        return;
    }
    run_ = std::move(next);
    joinClock();
    if (clock_ && !muted_) {
        run_->start = clock_->now();
    }
    setStatus(direction);
}

void RouteAnimation::setValue(double value) {
    // Clamping makes the exact comparisons with 0 and 1 below dependable. A value of 0.4 set after
    // a reverse run reports Reverse although no run is in progress.
    value = std::clamp(value, 0.0, 1.0);
    leaveClock();
    run_.reset();
    if (value != value_) {
        value_ = value;
        emit valueChanged();
    }
    setStatus(value == 1 ? Completed : value == 0 ? Dismissed : forwardDirection_ ? Forward : Reverse);
}

// Value and status stay as they are, so the status can still read Forward with no run left.
void RouteAnimation::stop() {
    leaveClock();
    run_.reset();
}

void RouteAnimation::setMuted(bool muted) {
    if (muted == muted_) {
        return;
    }
    muted_ = muted;
    if (!run_) {
        return;
    }
    if (muted_) {
        leaveClock();
        run_->from = value_;
        run_->start.reset();
    } else {
        // The run's time starts with the next frame.
        run_->start.reset();
        joinClock();
    }
}

void RouteAnimation::tick(double seconds) {
    if (!run_ || muted_) {
        return;
    }
    if (!run_->start) {
        run_->start = seconds;
    }
    const double elapsed = seconds - *run_->start;
    if (run_->path) {
        const bool done = run_->path->isDone(elapsed);
        // A spring may swing past its end; the clamp holds the value at 1 or 0 meanwhile.
        const double next = std::clamp(done ? run_->path->restX() : run_->path->x(elapsed), 0.0, 1.0);
        if (next != value_) {
            value_ = next;
            emit valueChanged();
        }
        if (done) {
            run_.reset();
            leaveClock();
            finish();
        }
        return;
    }
    const double fraction = std::clamp(elapsed / run_->seconds, 0.0, 1.0);
    // The last step takes `to` itself, not the curve's result, so finish() finds exactly 0 or 1
    // when that was the target.
    const double next = fraction >= 1 ? run_->to : run_->from + (run_->to - run_->from) * run_->curve(fraction);
    if (next != value_) {
        value_ = next;
        emit valueChanged();
    }
    if (fraction >= 1) {
        // The run is cleared before finish() so that a status listener can start a new one without
        // losing it.
        run_.reset();
        leaveClock();
        finish();
    }
}

void RouteAnimation::finish() {
    setStatus(value_ >= 1 ? Completed : value_ <= 0 ? Dismissed : forwardDirection_ ? Forward : Reverse);
    // A run that ended between the ends (animateTo a middle value) keeps
    // its direction as status, as the value is neither end.
}

void RouteAnimation::setStatus(Status status) {
    if (status != status_) {
        status_ = status;
        emit statusChanged();
    }
}

// A set clock_ means this controller is registered, which keeps it from being added twice.
void RouteAnimation::joinClock() {
    if (clock_ || !window_ || muted_) {
        return;
    }
    clock_ = AnimationClock::of(window_);
    clock_->add(this);
}

void RouteAnimation::leaveClock() {
    if (clock_) {
        clock_->remove(this);
        clock_.clear();
    }
}

} // namespace veltrin::navigation
