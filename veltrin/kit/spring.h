#pragma once

// One double moved toward a target along a damped spring, sampled on the
// window's animation clock (the kit's elastic press and the navigation
// dock keep all their motion in these). Retargeting starts a new
// simulation from the current value and velocity; at rest the value is
// exactly the target and the spring leaves the clock.

#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/simulation.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <optional>

namespace veltrin::kit {

class Spring : public QObject, public ClockTicker {
    Q_OBJECT
public:
    // Ticks on the clock of `owner`'s window (the window it is in when a
    // motion starts). Without a window a motion ends at once.
    Spring(QQuickItem *owner, double value = 0, double rest = 0.001);
    ~Spring() override;

    double value() const { return value_; }
    // The running simulation's target, or the value at rest.
    double target() const { return target_; }
    bool running() const { return simulation_.has_value(); }
    double velocity() const;
    // (stiffness x (target - value) - damping x velocity) / mass; 0 at rest.
    double acceleration() const;

    // Starts a simulation toward `target` from the current value and
    // velocity.
    void springTo(const SpringDescription &spring, double target);
    // Retargets only when `target` is not already the target.
    void springToIfNew(const SpringDescription &spring, double target);
    // Stops at `value` at once (0 unless given).
    void jumpTo(double value = 0);

    void tick(double seconds) override;

signals:
    void changed();

private:
    void leaveClock();

    QPointer<QQuickItem> owner_;
    double rest_;
    double value_;
    double target_;
    std::optional<SpringSimulation> simulation_;
    SpringDescription description_;
    double start_ = 0;
    double elapsed_ = 0;
    QPointer<AnimationClock> clock_;
};

// The kit's named springs (mass 1).
namespace springs {
// Swell on press, and everything back on release: ratio 0.593.
inline const SpringDescription press{1, 311, 20.915337817018397};
// The pull while dragging: 120 ms, no bounce.
inline const SpringDescription track = SpringDescription::withDurationAndBounce(0.12);
// Hover swell changes: 500 ms, bounce 0.32.
inline const SpringDescription settle = SpringDescription::withDurationAndBounce(0.5, 0.32);
} // namespace springs

// A signed resistance that grows with slope 0.55 near 0 and never reaches
// `limit`: sign(d) x limit x (1 - 1 / (|d| x 0.55 / limit + 1)).
double rubberBand(double distance, double limit);

} // namespace veltrin::kit
