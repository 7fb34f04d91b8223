/*
 * Moves one value toward a target by sampling a damped spring simulation on each clock tick.
 * springTo starts or redirects a motion and joins the window's clock, tick advances the value and
 * emits changed, and the spring leaves the clock on arrival, on jumpTo or on destruction. An
 * engaged simulation_ is what marks a motion as running.
 */
#include "veltrin/kit/spring.h"

#include <cmath>

namespace veltrin::kit {

Spring::Spring(QQuickItem *owner, double value, double rest)
    : QObject(owner), owner_(owner), rest_(rest), value_(value), target_(value) {}

Spring::~Spring() { leaveClock(); }

double Spring::velocity() const { return simulation_ ? simulation_->dx(elapsed_) : 0; }

double Spring::acceleration() const {
    if (!simulation_) {
        return 0;
    }
    return (description_.stiffness * (target_ - value_) - description_.damping * velocity()) / description_.mass;
}

void Spring::springTo(const SpringDescription &spring, double target) {
    const double velocity = this->velocity();
    // The speed tolerance is the distance tolerance times the natural frequency: stiffness 311,
    // mass 1 and rest 0.001 give about 0.0176 per second.
    const Tolerance tolerance{rest_, std::sqrt(spring.stiffness / spring.mass) * rest_};
    description_ = spring;
    target_ = target;
    QQuickWindow *window = owner_ ? owner_->window() : nullptr;
    AnimationClock *clock = window ? AnimationClock::of(window) : nullptr;
    if (!clock) {
        leaveClock();
        simulation_.reset();
        if (value_ != target) {
            value_ = target;
            emit changed();
        }
        return;
    }
    simulation_.emplace(spring, value_, target, velocity, tolerance);
    if (clock != clock_) {
        leaveClock();
        clock_ = clock;
    }
    // Registered first: an idle clock takes a fresh frame time then.
    clock->add(this);
    start_ = clock->now();
    elapsed_ = 0;
}

void Spring::springToIfNew(const SpringDescription &spring, double target) {
    // An equal target leaves the running motion alone, even when the spring passed in differs.
    if (target != target_) {
        springTo(spring, target);
    }
}

void Spring::jumpTo(double value) {
    leaveClock();
    simulation_.reset();
    target_ = value;
    value_ = value;
    emit changed();
}

void Spring::tick(double seconds) {
    if (!simulation_) {
        leaveClock();
        return;
    }
    elapsed_ = std::max(0.0, seconds - start_);
    if (simulation_->isDone(elapsed_)) {
        value_ = target_;
        simulation_.reset();
        // Leaving before changed is emitted lets a slot start a new motion that stays on the
        // clock.
        leaveClock();
    } else {
        value_ = simulation_->x(elapsed_);
    }
    emit changed();
}

void Spring::leaveClock() {
    if (clock_) {
        clock_->remove(this);
    }
    clock_ = nullptr;
}

double rubberBand(double distance, double limit) {
    if (distance == 0 || limit <= 0) {
        return 0;
    }
    // With distance and limit both 100 this is 100 x (1 - 1 / 1.55), about 35.5.
    const double magnitude = limit * (1 - 1 / (std::abs(distance) * 0.55 / limit + 1));
    return distance < 0 ? -magnitude : magnitude;
}

} // namespace veltrin::kit
