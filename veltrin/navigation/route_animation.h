#pragma once

// A route's animation controller on its window's animation clock: a value
// from 0 (off screen) to 1 (fully shown) with a status, run forward and in
// reverse at the route's durations (linear; the transitions curve it), sent
// to a value over a fixed time along a curve (a drag back settling), or
// scrubbed by a gesture. A muted controller keeps its value and takes no
// time until it is unmuted: its run then starts on the next frame.

#include "veltrin/ui/animation_clock.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace veltrin::navigation {

// The curves the routes use beyond the kit's named ones.
namespace curves {
// The emphasized ease-in-out curve: two cubic Beziers joined at
// (0.166666, 0.4).
double emphasized(double t);
// The standard ease (0.4, 0, 0.2, 1) and its flipped form.
double standard(double t);
double standardFlipped(double t);
// `curve` over `begin`..`end` of the animation, 0 before and 1 after.
double interval(double begin, double end, const std::function<double(double)> &curve, double t);
} // namespace curves

class RouteAnimation : public QObject, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a route's animation is made by its route")
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    enum Status { Dismissed, Forward, Reverse, Completed };
    Q_ENUM(Status)

    explicit RouteAnimation(QObject *parent = nullptr);
    ~RouteAnimation() override;

    double value() const { return value_; }
    Status status() const { return status_; }
    bool isRunning() const { return status_ == Forward || status_ == Reverse; }
    // Whether a run is in progress (also while muted).
    bool isAnimating() const { return run_.has_value(); }

    void setDurations(int forwardMs, int reverseMs);
    int duration() const { return forwardMs_; }
    // The clock the runs take their time from.
    void setWindow(QQuickWindow *window);

    // Runs to 1 (forward) or 0 (reverse) from where it stands, linearly:
    // a part of the way takes that part of the duration.
    void forward();
    void reverse();
    // Runs to `target` over `ms` along `curve` (from where it stands).
    void animateTo(double target, int ms, std::function<double(double)> curve);
    // Runs along `path` (a spring, say) from where it stands until the path
    // is done, with `direction` as status (Forward or Reverse).
    void runPath(std::shared_ptr<const MotionPath> path, Status direction);
    // Jumps (stops a run); the status follows the value and the last
    // direction.
    void setValue(double value);
    void stop();

    bool muted() const { return muted_; }
    void setMuted(bool muted);

    void tick(double seconds) override;

signals:
    void valueChanged();
    void statusChanged();

private:
    struct Run {
        double from = 0;
        double to = 1;
        double seconds = 0;
        std::function<double(double)> curve;
        std::optional<double> start;
        // Instead of the curve over `seconds`: the value along a path.
        std::shared_ptr<const MotionPath> path;
    };
    void run(Run run, Status direction);
    void setStatus(Status status);
    void joinClock();
    void leaveClock();
    void finish();

    double value_ = 0;
    Status status_ = Dismissed;
    bool forwardDirection_ = true;
    int forwardMs_ = 300;
    int reverseMs_ = 300;
    bool muted_ = false;
    std::optional<Run> run_;
    QPointer<QQuickWindow> window_;
    QPointer<AnimationClock> clock_;
};

} // namespace veltrin::navigation
