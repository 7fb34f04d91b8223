#pragma once

// Physical simulations for motion (a damped spring and exponential
// friction) and the spring-as-easing curve. Plain values: the animation
// clock (animation_clock.h) samples them once per frame.

#include <cmath>

namespace veltrin {

// When a simulation counts as at rest: position within `distance` of its
// end, speed below `velocity`.
struct Tolerance {
    double distance = 1e-3;
    double velocity = 1e-3;
};

struct SpringDescription {
    double mass = 1;
    double stiffness = 100;
    double damping = 20;
    // The damping of the given ratio (1 is critical damping).
    static SpringDescription withDampingRatio(double mass, double stiffness, double ratio) {
        return {mass, stiffness, ratio * 2.0 * std::sqrt(mass * stiffness)};
    }
    double dampingRatio() const { return damping / (2.0 * std::sqrt(mass * stiffness)); }
    // A spring by its perceptual duration (seconds) and bounce: mass 1,
    // stiffness 4 pi^2 / duration^2, damping ratio 1 - bounce for a bounce
    // above 0 and 1 / (1 + bounce) otherwise (275 ms, bounce 0: stiffness
    // 522.03, damping 45.70). Every spring given that way is made here.
    static SpringDescription withDurationAndBounce(double seconds, double bounce = 0) {
        const double stiffness = 4.0 * M_PI * M_PI / (seconds * seconds);
        const double ratio = bounce > 0 ? 1.0 - bounce : 1.0 / (1.0 + bounce);
        return withDampingRatio(1, stiffness, ratio);
    }
};

// The shared spring of the droplet motions (popups opening from an anchor,
// the search morph): damping ratio 0.8.
inline constexpr SpringDescription kDropletSpring{1, 165, 20.55237212586421};

// A spring from `start` towards `end` with an initial velocity; closed form
// for the critically, under- and over-damped cases.
class SpringSimulation {
public:
    enum class Kind { critical, under, over };

    SpringSimulation(const SpringDescription &spring, double start, double end, double velocity,
                     Tolerance tolerance = {});
    double x(double seconds) const;
    double dx(double seconds) const;
    bool isDone(double seconds) const;
    Kind kind() const { return kind_; }
    double end() const { return end_; }

private:
    Kind kind_;
    double end_;
    double r1_ = 0, r2_ = 0, c1_ = 0, c2_ = 0, w_ = 0;
    Tolerance tolerance_;
};

// Motion slowed by friction: the velocity falls by the factor `drag` every
// second (0 < drag < 1).
class FrictionSimulation {
public:
    FrictionSimulation(double drag, double position, double velocity, Tolerance tolerance = {});
    double x(double seconds) const;
    double dx(double seconds) const;
    double finalX() const;
    bool isDone(double seconds) const;

private:
    double drag_, logDrag_, position_, velocity_;
    Tolerance tolerance_;
};

// A spring from 0 to 1 as an easing curve over `duration` seconds; the
// linear correction term makes the curve end exactly at 1 also when the
// spring has not settled by then.
class SpringCurve {
public:
    SpringCurve(const SpringDescription &spring, double duration);
    double transform(double t) const;
    double residual() const { return residual_; }

private:
    SpringSimulation simulation_;
    double duration_;
    double residual_;
};

} // namespace veltrin
