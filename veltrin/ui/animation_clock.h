#pragma once

// One animation clock per window, driven by the window's frames: after the
// window has advanced its own animations for a frame (afterAnimating, GUI
// thread) the clock ticks every registered ticker with the frame time, and
// asks for another frame while any ticker is active. Simulations are
// sampled here, never on timers of their own.

#include "veltrin/ui/simulation.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

namespace veltrin {

class ClockTicker {
public:
    virtual ~ClockTicker() = default;
    // `seconds` is the clock's frame time.
    virtual void tick(double seconds) = 0;
};

class AnimationClock : public QObject {
    Q_OBJECT
public:
    // The clock of `window`, created on first use and owned by it.
    static AnimationClock *of(QQuickWindow *window);

    // Seconds since the clock started, as of the current frame.
    double now() const { return frameTime_; }
    void add(ClockTicker *ticker);
    void remove(ClockTicker *ticker);
    bool isTicking() const { return !tickers_.empty(); }
    int frameCount() const { return frames_; }

    // Tests: frame times from `source` instead of the monotonic clock.
    void setTimeSourceForTesting(std::function<double()> source) { source_ = std::move(source); }

private:
    explicit AnimationClock(QQuickWindow *window);
    double readTime() const;
    void onFrame();

    QQuickWindow *window_;
    QElapsedTimer elapsed_;
    std::function<double()> source_;
    double frameTime_ = 0;
    int frames_ = 0;
    std::vector<ClockTicker *> tickers_;
};

// A value that follows `target` like a mass on a spring, on the window's
// clock. QML: SpringMotion { id: m; target: open ? 1 : 0 } ... x: m.value.
class SpringMotion : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(double velocity READ velocity NOTIFY valueChanged)
    Q_PROPERTY(double target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(double mass READ mass WRITE setMass NOTIFY springChanged)
    Q_PROPERTY(double stiffness READ stiffness WRITE setStiffness NOTIFY springChanged)
    Q_PROPERTY(double damping READ damping WRITE setDamping NOTIFY springChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    explicit SpringMotion(QQuickItem *parent = nullptr);
    ~SpringMotion() override;

    double value() const { return value_; }
    double velocity() const { return velocity_; }
    double target() const { return target_; }
    void setTarget(double target);
    double mass() const { return spring_.mass; }
    void setMass(double v);
    double stiffness() const { return spring_.stiffness; }
    void setStiffness(double v);
    double damping() const { return spring_.damping; }
    void setDamping(double v);
    bool running() const { return simulation_.has_value(); }

    // Moves to `value` at once, at rest.
    Q_INVOKABLE void jumpTo(double value);

    void tick(double seconds) override;

signals:
    void valueChanged();
    void targetChanged();
    void springChanged();
    void runningChanged();
    void settled();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void componentComplete() override;

private:
    void start();
    void stop();

    SpringDescription spring_;
    double value_ = 0;
    double velocity_ = 0;
    double target_ = 0;
    bool completed_ = false;
    std::optional<SpringSimulation> simulation_;
    double startTime_ = 0;
    QPointer<AnimationClock> clock_;
};

// A value coasting to rest under friction on the window's clock (a fling):
// fling(velocity) starts from the current value; the velocity falls by
// the factor `drag` every second. QML: FrictionMotion { id: f; drag: 0.135 }
// ... f.fling(-1200) ... contentY: f.value.
class FrictionMotion : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(double velocity READ velocity NOTIFY valueChanged)
    // Where the running fling comes to rest (the value when idle).
    Q_PROPERTY(double finalValue READ finalValue NOTIFY finalValueChanged)
    Q_PROPERTY(double drag READ drag WRITE setDrag NOTIFY dragChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    explicit FrictionMotion(QQuickItem *parent = nullptr);
    ~FrictionMotion() override;

    double value() const { return value_; }
    double velocity() const { return velocity_; }
    double finalValue() const { return simulation_ ? simulation_->finalX() : value_; }
    double drag() const { return drag_; }
    // Between 0 and 1 (exclusive); others are ignored.
    void setDrag(double drag);
    bool running() const { return simulation_.has_value(); }

    // Coasts from the current value with `velocity` units per second.
    Q_INVOKABLE void fling(double velocity);
    // Moves to `value` at once, at rest.
    Q_INVOKABLE void jumpTo(double value);

    void tick(double seconds) override;

signals:
    void valueChanged();
    void finalValueChanged();
    void dragChanged();
    void runningChanged();
    void settled();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void stop();

    double drag_ = 0.135;
    double value_ = 0;
    double velocity_ = 0;
    std::optional<FrictionSimulation> simulation_;
    double startTime_ = 0;
    QPointer<AnimationClock> clock_;
};

} // namespace veltrin
