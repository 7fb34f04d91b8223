/*
 * Evaluates spring and friction motion from closed formulas, so position and speed can be asked
 * for at any time and in any order, with no state stepped along. The SpringSimulation constructor
 * picks the damping case and solves its constants; x, dx and isDone only read them. SpringCurve
 * samples such a spring and corrects it to land on 1.
 */
#include "veltrin/ui/simulation.h"

namespace veltrin {

SpringSimulation::SpringSimulation(const SpringDescription &spring, double start, double end, double velocity,
                                   Tolerance tolerance)
    : end_(end), tolerance_(tolerance) {
    const double m = spring.mass;
    const double c = spring.damping;
    const double distance = start - end;
    // The sign picks the case: mass 1, stiffness 100, damping 20 gives 400 - 400 = 0, critical,
    // while kDropletSpring gives 422.4 - 660, under-damped. The constants are then solved so that
    // x(0) is start and dx(0) is velocity.
    const double cmk = c * c - 4 * m * spring.stiffness;
    if (cmk == 0.0) {
        kind_ = Kind::critical;
        r1_ = -c / (2.0 * m);
        c1_ = distance;
        c2_ = velocity - r1_ * distance;
    } else if (cmk > 0.0) {
        kind_ = Kind::over;
        r1_ = (-c - std::sqrt(cmk)) / (2.0 * m);
        r2_ = (-c + std::sqrt(cmk)) / (2.0 * m);
        c2_ = (velocity - r1_ * distance) / (r2_ - r1_);
        c1_ = distance - c2_;
    } else {
        kind_ = Kind::under;
        w_ = std::sqrt(4.0 * m * spring.stiffness - c * c) / (2.0 * m);
        r1_ = -c / (2.0 * m);
        c1_ = distance;
        c2_ = (velocity - r1_ * distance) / w_;
    }
}

double SpringSimulation::x(double t) const {
    switch (kind_) {
    case Kind::critical:
        return end_ + (c1_ + c2_ * t) * std::exp(r1_ * t);
    case Kind::over:
        return end_ + c1_ * std::exp(r1_ * t) + c2_ * std::exp(r2_ * t);
    case Kind::under:
        break;
    }
    return end_ + std::exp(r1_ * t) * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t));
}

double SpringSimulation::dx(double t) const {
    switch (kind_) {
    case Kind::critical: {
        const double power = std::exp(r1_ * t);
        return r1_ * (c1_ + c2_ * t) * power + c2_ * power;
    }
    case Kind::over:
        return c1_ * r1_ * std::exp(r1_ * t) + c2_ * r2_ * std::exp(r2_ * t);
    case Kind::under:
        break;
    }
    const double power = std::exp(r1_ * t);
    const double cosine = std::cos(w_ * t);
    const double sine = std::sin(w_ * t);
    return power * (c2_ * w_ * cosine - c1_ * w_ * sine) + r1_ * power * (c2_ * sine + c1_ * cosine);
}

bool SpringSimulation::isDone(double t) const {
    // Both tests are needed: a bouncing spring passes its end at speed, and stands still for an
    // instant at turning points away from it.
    return std::abs(x(t) - end_) < tolerance_.distance && std::abs(dx(t)) < tolerance_.velocity;
}

FrictionSimulation::FrictionSimulation(double drag, double position, double velocity, Tolerance tolerance)
    : drag_(drag), logDrag_(std::log(drag)), position_(position), velocity_(velocity), tolerance_(tolerance) {}

double FrictionSimulation::x(double t) const {
    return position_ + velocity_ * std::pow(drag_, t) / logDrag_ - velocity_ / logDrag_;
}

double FrictionSimulation::dx(double t) const { return velocity_ * std::pow(drag_, t); }

// logDrag_ is negative for a drag below 1, so the motion ends further along the velocity's
// direction: drag 0.5 at speed 100 from 0 stops near 144.3.
double FrictionSimulation::finalX() const { return position_ - velocity_ / logDrag_; }

bool FrictionSimulation::isDone(double t) const { return std::abs(dx(t)) < tolerance_.velocity; }

// residual_ reads simulation_, which is declared first and so is built first. A spring at 0.98 by
// the end leaves 0.02, of which transform adds half at t = 0.5.
SpringCurve::SpringCurve(const SpringDescription &spring, double duration)
    : simulation_(spring, 0.0, 1.0, 0.0), duration_(duration), residual_(1.0 - simulation_.x(duration)) {}

double SpringCurve::transform(double t) const {
    if (t <= 0.0) {
        return 0.0;
    }
    if (t >= 1.0) {
        return 1.0;
    }
    return simulation_.x(duration_ * t) + residual_ * t;
}

} // namespace veltrin
