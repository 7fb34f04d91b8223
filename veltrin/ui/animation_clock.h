#pragma once

// One animation clock per window, driven by the window's frames: after the
// window has advanced its own animations for a frame (afterAnimating, GUI
// thread) the clock ticks every registered ticker with the frame time, and
// asks for another frame while any ticker is active. Simulations are
// sampled here, never on timers of their own.

#include "veltrin/ui/simulation.h"

#include <QAbstractAnimation>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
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
    QQuickWindow *window() const { return window_; }
    void add(ClockTicker *ticker);
    // Adds `ticker` once the clock reaches `seconds`, drawing nothing
    // meanwhile: a timer wakes it then, or a frame drawn for another reason
    // once past that time. remove() cancels it.
    void addAt(ClockTicker *ticker, double seconds);
    void remove(ClockTicker *ticker);
    bool isTicking() const { return !tickers_.empty(); }
    int frameCount() const { return frames_; }

    // Tests: frame times from `source` instead of the monotonic clock. The
    // source drives Qt's own animations too (ClockAnimationDriver).
    void setTimeSourceForTesting(std::function<double()> source) { source_ = std::move(source); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    explicit AnimationClock(QQuickWindow *window);
    // Adds the tickers whose time has come by `seconds`, and sets the timer
    // for the next one.
    void wake(double seconds);
    double readTime() const;
    // A frame begins (before polish): take its time, advance Qt's
    // animations to it.
    void beginFrame();
    void onFrame();

    QQuickWindow *window_;
    std::function<double()> source_;
    double frameTime_ = 0;
    bool frameBegun_ = false;
    int frames_ = 0;
    std::vector<ClockTicker *> tickers_;
    std::vector<std::pair<ClockTicker *, double>> sleepers_;
    QBasicTimer wakeTimer_;
};

// Qt's own animations of the GUI thread (QML Behavior, NumberAnimation,
// every QAbstractAnimation) on the animation clock: the one animation
// driver of the thread, whose time is the frame time of the window clocks.
// A window's clock advances it as a frame begins (before polish, so layouts
// see the new values in the same frame); while animations run it asks every
// clock's window for frames. Installed once, before the first window
// (install()): under the threaded render loop Qt installs a driver of its
// own when the first window is made and one installed later is refused.
// Animators (OpacityAnimator and kin) run on the render thread with that
// thread's own driver and are not on the clock.
class ClockAnimationDriver : public QAnimationDriver {
    Q_OBJECT
public:
    // The driver of the calling thread, installed on first use.
    static ClockAnimationDriver *install();
    // The installed driver, or null.
    static ClockAnimationDriver *installed();

    // Milliseconds of clock time since the animations started running.
    qint64 elapsed() const override;
    // A clock's frame at `seconds`: Qt's animations advance to it.
    void advanceTo(double seconds);
    // The latest frame time seen (seconds).
    double now() const { return now_; }
    // While animations run: asks every shown clock's window for a frame
    // (a timer on the monotonic clock stands in when none is shown).
    void requestFrames();

protected:
    void start() override;
    void stop() override;
    void timerEvent(QTimerEvent *event) override;

private:
    ClockAnimationDriver();

    QBasicTimer fallback_;
    double now_ = 0;
    double started_ = 0;
};

// Where a running motion stands `seconds` after it started.
class MotionPath {
public:
    virtual ~MotionPath() = default;
    virtual double x(double seconds) const = 0;
    virtual double dx(double seconds) const = 0;
    virtual bool isDone(double seconds) const = 0;
    // Where the motion comes to rest.
    virtual double restX() const = 0;
};

// The shared part of a value moved by a simulation on the window's clock:
// the value and its velocity, whether it runs, the clock it ticks on
// (followed from window to window, the motion carrying on from where it
// stood), sampling each frame and settling at the rest value. A motion
// gives its path from the current value and velocity (makePath).
class ClockMotion : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(double velocity READ velocity NOTIFY valueChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    ~ClockMotion() override;

    double value() const { return value_; }
    double velocity() const { return velocity_; }
    bool running() const { return path_ != nullptr; }

    void tick(double seconds) override;

signals:
    void valueChanged();
    void runningChanged();
    void settled();

protected:
    explicit ClockMotion(QQuickItem *parent);
    void itemChange(ItemChange change, const ItemChangeData &data) override;

    virtual std::unique_ptr<MotionPath> makePath() const = 0;
    // Called by start() once the new path runs, before runningChanged.
    virtual void pathStarted() {}
    // Runs a new path from the current value and velocity.
    void start();
    void stop();
    const MotionPath *path() const { return path_.get(); }

    double value_ = 0;
    double velocity_ = 0;

private:
    // Starts the path's time at the clock's current frame.
    void joinClock();

    std::unique_ptr<MotionPath> path_;
    double startTime_ = 0;
    QPointer<AnimationClock> clock_;
};

// A value that follows `target` like a mass on a spring, on the window's
// clock. QML: SpringMotion { id: m; target: open ? 1 : 0 } ... x: m.value.
class SpringMotion : public veltrin::ClockMotion {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(double mass READ mass WRITE setMass NOTIFY springChanged)
    Q_PROPERTY(double stiffness READ stiffness WRITE setStiffness NOTIFY springChanged)
    Q_PROPERTY(double damping READ damping WRITE setDamping NOTIFY springChanged)
public:
    explicit SpringMotion(QQuickItem *parent = nullptr);
    ~SpringMotion() override;

    double target() const { return target_; }
    void setTarget(double target);
    double mass() const { return spring_.mass; }
    void setMass(double v);
    double stiffness() const { return spring_.stiffness; }
    void setStiffness(double v);
    double damping() const { return spring_.damping; }
    void setDamping(double v);

    // Moves to `value` at once, at rest.
    Q_INVOKABLE void jumpTo(double value);

signals:
    void targetChanged();
    void springChanged();

protected:
    void componentComplete() override;
    std::unique_ptr<MotionPath> makePath() const override;

private:
    SpringDescription spring_;
    double target_ = 0;
    bool completed_ = false;
};

// A value coasting to rest under friction on the window's clock (a fling):
// fling(velocity) starts from the current value; the velocity falls by
// the factor `drag` every second. QML: FrictionMotion { id: f; drag: 0.135 }
// ... f.fling(-1200) ... contentY: f.value.
class FrictionMotion : public veltrin::ClockMotion {
    Q_OBJECT
    QML_ELEMENT
    // Where the running fling comes to rest (the value when idle).
    Q_PROPERTY(double finalValue READ finalValue NOTIFY finalValueChanged)
    Q_PROPERTY(double drag READ drag WRITE setDrag NOTIFY dragChanged)
public:
    explicit FrictionMotion(QQuickItem *parent = nullptr);
    ~FrictionMotion() override;

    double finalValue() const { return path() ? path()->restX() : value_; }
    double drag() const { return drag_; }
    // Between 0 and 1 (exclusive); others are ignored.
    void setDrag(double drag);

    // Coasts from the current value with `velocity` units per second.
    Q_INVOKABLE void fling(double velocity);
    // Moves to `value` at once, at rest.
    Q_INVOKABLE void jumpTo(double value);

signals:
    void finalValueChanged();
    void dragChanged();

protected:
    std::unique_ptr<MotionPath> makePath() const override;
    void pathStarted() override { emit finalValueChanged(); }

private:
    double drag_ = 0.135;
};

} // namespace veltrin
