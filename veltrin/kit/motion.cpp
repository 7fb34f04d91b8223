/*
 * Evaluates the easing curves, holds the reduced-motion flag and moves a value between 0 and 1 on
 * the window's animation clock. Forward, reverse and repeat all go through runTo, which sets
 * target_ and joins the clock; tick then works the value out from the time elapsed and, at the
 * target, leaves the clock and signals the end. A run exists exactly while target_ is set, so
 * leaving the clock alone only pauses it. Resuming takes the present value as startValue_ and an
 * empty startTime_, which the next tick fills.
 */
#include "veltrin/kit/motion.h"

#include "veltrin/glass/liquid_glass.h"
#include "veltrin/kit/scopes.h"

#include <QDateTime>
#include <QQmlEngine>
#include <algorithm>
#include <cmath>

namespace veltrin::kit {

double cubicBezier(double x1, double y1, double x2, double y2, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // The ends are returned exactly; the bisection below would only come within its tolerance of
    // them.
    if (t == 0 || t == 1) {
        return t;
    }
    const auto coord = [](double a, double b, double s) {
        const double u = 1 - s;
        // The end points are 0 and 1, so the first Bezier term drops out and the last is plain s
        // cubed.
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // x(s) is monotonic for control x in 0..1: bisect for the s with x(s) = t.
    double lo = 0;
    double hi = 1;
    double s = t;
    // With control x in 0..1 the slope of x(s) is at most 3, so about 32 halvings reach the
    // tolerance; 60 is only an upper bound.
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        const double x = coord(x1, x2, s);
        if (std::abs(x - t) < 1e-9) {
            break;
        }
        (x < t ? lo : hi) = s;
    }
    return coord(y1, y2, s);
}

double Curves::transform(Curve curve, double t) {
    switch (curve) {
    case Linear:
        return std::clamp(t, 0.0, 1.0);
    case EaseIn:
        return cubicBezier(0.42, 0, 1, 1, t);
    case EaseOut:
        return cubicBezier(0, 0, 0.58, 1, t);
    case EaseInOut:
        return cubicBezier(0.42, 0, 0.58, 1, t);
    case EaseInCubic:
        return cubicBezier(0.55, 0.055, 0.675, 0.19, t);
    case EaseOutCubic:
        return cubicBezier(0.215, 0.61, 0.355, 1, t);
    case EaseInOutCubic:
        return cubicBezier(0.645, 0.045, 0.355, 1, t);
    // The control y of -0.28 takes the result below 0 early on, and EaseOutBack's 1.275 takes it
    // above 1 near the end, so callers can't assume 0..1.
    case EaseInBack:
        return cubicBezier(0.6, -0.28, 0.735, 0.045, t);
    case EaseOutBack:
        return cubicBezier(0.175, 0.885, 0.32, 1.275, t);
    case StandardDecelerate:
        return cubicBezier(0, 0, 0, 1, t);
    case StandardAccelerate:
        return cubicBezier(0.3, 0, 1, 1, t);
    case EmphasizedDecelerate:
        return cubicBezier(0.05, 0.7, 0.1, 1, t);
    case LegacyDecelerate:
        return cubicBezier(0, 0, 0.2, 1, t);
    case FastOutSlowIn:
        return cubicBezier(0.4, 0, 0.2, 1, t);
    }
    // Reached by a number outside the enum, which the int-taking callers can pass; t comes back
    // unclamped.
    return t;
}

// With begin 0.2 and end 0.6, t = 0.3 gives the curve at 0.25. When begin equals end, the two
// early returns cover every t, so the division never sees a zero width.
double Curves::interval(double begin, double end, Curve curve, double t) {
    if (t <= begin) {
        return 0;
    }
    if (t >= end) {
        return 1;
    }
    return transform(curve, (t - begin) / (end - begin));
}

double Curves::pulse(double t) { return 0.75 + 0.25 * std::cos(2 * M_PI * t); }

// ---------------------------------------------------------------------------

Motion::Motion(QObject *parent) : QObject(parent) {
    connect(&appearance_, &DesktopAppearance::changed, this, &Motion::followDesktop);
    // The glass press glow follows the same rule.
    glass::LiquidGlass::setMotionDuration([this](int milliseconds) { return duration(milliseconds); });
}

Motion *Motion::instance() {
    // Created on first use and never deleted, which keeps the `this` captured by the glass
    // callback valid.
    static Motion *const motion = new Motion(nullptr);
    return motion;
}

Motion *Motion::create(QQmlEngine *, QJSEngine *) {
    // Without this the QML engine would own the object its factory returned and delete it, though
    // C++ callers share it.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void Motion::setReduced(bool reduced) {
    // Pinned even when the value stays the same, so that later desktop changes are ignored from
    // here on.
    pinned_ = true;
    if (reduced_ != reduced) {
        reduced_ = reduced;
        emit reducedChanged();
    }
}

double Motion::wallPhase(int periodMs) const {
    if (periodMs <= 0) {
        return 0;
    }
    return double(QDateTime::currentMSecsSinceEpoch() % periodMs) / periodMs;
}

void Motion::followDesktop() {
    const std::optional<bool> animations = appearance_.animationsEnabled();
    // An empty optional means the desktop gave no answer, and the present setting stays.
    if (pinned_ || !animations) {
        return;
    }
    const bool reduced = !*animations;
    if (reduced != reduced_) {
        reduced_ = reduced;
        emit reducedChanged();
    }
}

// ---------------------------------------------------------------------------

Controller::Controller(QQuickItem *parent) : QQuickItem(parent) {}

PageActivityScope *Controller::activity() {
    // Made once the object is complete: an attached object made during
    // construction is not the one QML finds on the item later.
    if (!activity_) {
        activity_ = qobject_cast<PageActivityScope *>(qmlAttachedPropertiesObject<PageActivityScope>(this, true));
        connect(activity_, &PageActivityScope::activeChanged, this, &Controller::activityChanged);
    }
    return activity_;
}

void Controller::componentComplete() {
    QQuickItem::componentComplete();
    activity();
}

// Restarting from the present value keeps the time out of sight from counting: a 300 ms forward
// run paused at 0.4 still has 180 ms to go. joinClock decides whether ticking resumes.
void Controller::activityChanged() {
    if (!target_) {
        return;
    }
    leaveClock();
    startValue_ = value_;
    startTime_.reset();
    joinClock();
}

Controller::~Controller() { leaveClock(); }

void Controller::setValue(double value) {
    value = std::clamp(value, 0.0, 1.0);
    // Read before target_ is cleared, since running() is derived from it. A jump emits neither
    // completed nor dismissed.
    const bool wasRunning = running();
    target_.reset();
    repeating_ = false;
    leaveClock();
    if (value != value_) {
        value_ = value;
        emit valueChanged();
    }
    if (wasRunning) {
        emit runningChanged();
    }
}

double Controller::curvedValue() const {
    // reversing_ outlives the run, so a value at rest after reverse() still goes through the
    // reverse curve.
    if (reversing_) {
        const auto curve = Curves::Curve(reverseCurve());
        return flipReverse_ ? Curves::flipped(curve, value_) : Curves::transform(curve, value_);
    }
    return Curves::transform(Curves::Curve(curve_), value_);
}

void Controller::setDuration(int ms) {
    if (ms != duration_) {
        duration_ = std::max(0, ms);
        emit durationChanged();
    }
}

void Controller::setReverseDuration(int ms) {
    if (ms != reverseDuration_) {
        // Kept unclamped: a negative value means the forward duration applies.
        reverseDuration_ = ms;
        emit durationChanged();
    }
}

void Controller::setCurve(int curve) {
    if (curve != curve_) {
        curve_ = curve;
        emit curveChanged();
        // curvedValue notifies through valueChanged, so its bindings need this although value_ is
        // unchanged.
        emit valueChanged();
    }
}

void Controller::setReverseCurve(int curve) {
    if (curve != reverseCurve_) {
        reverseCurve_ = curve;
        emit curveChanged();
        emit valueChanged();
    }
}

void Controller::setFlipReverse(bool flip) {
    if (flip != flipReverse_) {
        flipReverse_ = flip;
        emit curveChanged();
        emit valueChanged();
    }
}

void Controller::setWallPhased(bool wallPhased) {
    if (wallPhased != wallPhased_) {
        wallPhased_ = wallPhased;
        emit curveChanged();
    }
}

void Controller::forward() {
    repeating_ = false;
    runTo(1);
}

void Controller::reverse() {
    repeating_ = false;
    runTo(0);
}

void Controller::repeat() {
    repeating_ = true;
    runTo(1);
}

void Controller::stop() {
    if (running()) {
        target_.reset();
        repeating_ = false;
        leaveClock();
        emit runningChanged();
    }
}

void Controller::runTo(double target) {
    const bool wasRunning = running();
    const bool wasReversing = reversing_;
    // reverse() at 0 still counts as reversing, while forward() at 1 does not.
    reversing_ = target < value_ || (target == 0 && value_ == 0);
    const int ms = reversing_ ? reverseDuration() : duration_;
    // A repeat from 1 has to pass this test, because its value already equals the target.
    if (ms <= 0 || (value_ == target && !repeating_)) {
        // Nothing to run: the end at once.
        target_.reset();
        leaveClock();
        const bool moved = value_ != target;
        value_ = target;
        // A change of direction alone can switch the curve and so alter curvedValue.
        if (moved || wasReversing != reversing_) {
            emit valueChanged();
        }
        if (wasRunning) {
            emit runningChanged();
        }
        emit target == 1 ? completed() : dismissed();
        return;
    }
    target_ = target;
    startValue_ = value_;
    startTime_.reset();
    if (wasReversing != reversing_) {
        emit valueChanged();
    }
    joinClock();
    // The run counts from the frame the call came in (a wall-phased
    // repeat from its first frame).
    if (clock_ && !(repeating_ && wallPhased_)) {
        startTime_ = clock_->now();
    }
    if (!wasRunning) {
        emit runningChanged();
    }
}

void Controller::tick(double seconds) {
    if (!target_) {
        return;
    }
    if (!startTime_) {
        startTime_ = seconds;
        if (repeating_ && wallPhased_) {
            startValue_ = Motion::instance()->wallPhase(duration_);
        }
    }
    const double span = (reversing_ ? reverseDuration() : duration_) / 1000.0;
    const double elapsed = seconds - *startTime_;
    const double distance = std::abs(*target_ - startValue_);
    double next = value_;
    bool done = false;
    if (repeating_) {
        // The value wraps at 1: from 0.5 with a span of 0.4 s, 0.5 s elapsed gives 1.75, hence
        // 0.75. This branch never sets done.
        const double phase = startValue_ + elapsed / span;
        // Part of the way takes that part of the span: from 0.25 to 1 at 300 ms ends after 225 ms.
        next = phase - std::floor(phase);
    } else if (distance == 0 || elapsed >= span * distance) {
        next = *target_;
        done = true;
    } else {
        next = startValue_ + (*target_ > startValue_ ? 1 : -1) * elapsed / span;
    }
    if (next != value_) {
        value_ = next;
        emit valueChanged();
    }
    if (done) {
        // The target is copied and the run closed before the signals below, so a handler that
        // starts a new run doesn't have it cleared afterwards.
        const double target = *target_;
        target_.reset();
        leaveClock();
        emit runningChanged();
        emit target == 1 ? completed() : dismissed();
    }
}

void Controller::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        leaveClock();
        if (target_) {
            // The run carries on from where it stood, on the new clock.
            startValue_ = value_;
            startTime_.reset();
            joinClock();
        }
    } else if (change == ItemVisibleHasChanged && repeating_) {
        activityChanged();
    }
}

void Controller::joinClock() {
    // A repeat never ends: out of sight it would keep the window drawing
    // for nothing, so it waits until it shows (a wall-phased one comes
    // back in step).
    if (clock_ || !window() || !activity()->active() || (repeating_ && !isVisible())) {
        return;
    }
    clock_ = AnimationClock::of(window());
    clock_->add(this);
}

void Controller::leaveClock() {
    // The QPointer is null once the clock is destroyed, and clearing it makes a second call
    // harmless.
    if (clock_) {
        clock_->remove(this);
        clock_.clear();
    }
}

} // namespace veltrin::kit
