#pragma once

// The kit's motion: the named easing curves (cubic Bezier control points,
// one evaluator for all of them), the reduced-motion preference with
// `motionDuration`, and an animation controller on the window's animation
// clock for the QML transitions.

#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/desktop_appearance.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace veltrin::kit {

class PageActivityScope;

// y of the cubic Bezier (0,0) (x1,y1) (x2,y2) (1,1) at x = t, t in 0..1.
double cubicBezier(double x1, double y1, double x2, double y2, double t);

class Curves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Curve {
        Linear,
        EaseIn,
        EaseOut,
        EaseInOut,
        EaseInCubic,
        EaseOutCubic,
        EaseInOutCubic,
        EaseInBack,
        EaseOutBack,
        StandardDecelerate,
        StandardAccelerate,
        EmphasizedDecelerate,
        LegacyDecelerate,
        // (0.4, 0, 0.2, 1): the expand icon's turn.
        FastOutSlowIn,
    };
    Q_ENUM(Curve)

    explicit Curves(QObject *parent = nullptr) : QObject(parent) {}

    static double transform(Curve curve, double t);
    // The curve turned about (0.5, 0.5): run backwards in reverse.
    static double flipped(Curve curve, double t) { return 1 - transform(curve, 1 - t); }
    // The curve over the part `begin`..`end` of the animation (0 before, 1 after).
    static double interval(double begin, double end, Curve curve, double t);
    // The skeleton pulse: 0.75 + 0.25 x cos(2 pi t).
    static double pulse(double t);

    Q_INVOKABLE double ease(int curve, double t) const { return transform(Curve(curve), t); }
    Q_INVOKABLE double easeInterval(double begin, double end, int curve, double t) const {
        return interval(begin, end, Curve(curve), t);
    }
    Q_INVOKABLE double pulseOpacity(double t) const { return pulse(t); }
};

// Whether the desktop asks for reduced motion: the XDG desktop portal's
// org.gnome.desktop.interface enable-animations (false: reduced), followed
// while the application runs. Without a portal, motion is not reduced.
// QML: `Motion.duration(300)` is 0 while reduced; `Motion.reduced`.
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduced READ reduced WRITE setReduced NOTIFY reducedChanged)
public:
    // The one instance (QML and C++ share it).
    static Motion *instance();
    static Motion *create(QQmlEngine *, QJSEngine *);

    bool reduced() const { return reduced_; }
    // Tests and the application's own setting; pins the value against the
    // desktop's later changes.
    void setReduced(bool reduced);

    // `milliseconds`, or 0 while motion is reduced.
    Q_INVOKABLE int duration(int milliseconds) const { return reduced_ ? 0 : milliseconds; }
    // The phase (0..1) of a cycle of `periodMs` at the wall clock's now: every
    // caller at the same moment gets the same phase.
    Q_INVOKABLE double wallPhase(int periodMs) const;

signals:
    void reducedChanged();

private:
    explicit Motion(QObject *parent);
    void followDesktop();

    DesktopAppearance appearance_;
    bool reduced_ = false;
    bool pinned_ = false;
};

// `motionDuration`: the duration, or 0 while the desktop reduces motion.
inline int motionDuration(int milliseconds) { return Motion::instance()->duration(milliseconds); }

// A value from 0 to 1 moved over `duration` on the window's animation
// clock: forward() runs it to 1, reverse() to 0, from where it stands (a
// part of the way takes that part of the duration); repeat() runs it from
// 0 to 1 over and over. `curvedValue` is the value through `curve`, or in
// reverse through `reverseCurve` (flipped when `flipReverse`).
class Controller : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double curvedValue READ curvedValue NOTIFY valueChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(int reverseDuration READ reverseDuration WRITE setReverseDuration NOTIFY durationChanged)
    Q_PROPERTY(int curve READ curve WRITE setCurve NOTIFY curveChanged)
    Q_PROPERTY(int reverseCurve READ reverseCurve WRITE setReverseCurve NOTIFY curveChanged)
    Q_PROPERTY(bool flipReverse READ flipReverse WRITE setFlipReverse NOTIFY curveChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool reversing READ reversing NOTIFY runningChanged)
    // A repeat starts at the wall clock's phase of the cycle, taken at its
    // first frame: every such controller of the same duration runs in step.
    Q_PROPERTY(bool wallPhased READ wallPhased WRITE setWallPhased NOTIFY curveChanged)
public:
    explicit Controller(QQuickItem *parent = nullptr);
    ~Controller() override;

    double value() const { return value_; }
    // Jumps (stops a run).
    void setValue(double value);
    double curvedValue() const;
    int duration() const { return duration_; }
    void setDuration(int ms);
    int reverseDuration() const { return reverseDuration_ < 0 ? duration_ : reverseDuration_; }
    void setReverseDuration(int ms);
    int curve() const { return curve_; }
    void setCurve(int curve);
    int reverseCurve() const { return reverseCurve_ < 0 ? curve_ : reverseCurve_; }
    void setReverseCurve(int curve);
    bool flipReverse() const { return flipReverse_; }
    void setFlipReverse(bool flip);
    bool running() const { return target_.has_value(); }
    bool wallPhased() const { return wallPhased_; }
    void setWallPhased(bool wallPhased);
    bool reversing() const { return reversing_; }

    Q_INVOKABLE void forward();
    Q_INVOKABLE void reverse();
    Q_INVOKABLE void repeat();
    Q_INVOKABLE void stop();

    void tick(double seconds) override;

signals:
    void valueChanged();
    void durationChanged();
    void curveChanged();
    void runningChanged();
    // The value reached 1 (forward) or 0 (reverse).
    void completed();
    void dismissed();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void componentComplete() override;

private:
    void runTo(double target);
    // Stops ticking on an inactive page (kept, not shown), and a repeat
    // while its item is hidden, and carries on from where the run stood
    // when the page or item is shown again.
    void activityChanged();
    PageActivityScope *activity();
    void joinClock();
    void leaveClock();

    double value_ = 0;
    int duration_ = 300;
    int reverseDuration_ = -1;
    int curve_ = Curves::Linear;
    int reverseCurve_ = -1;
    bool flipReverse_ = false;
    bool reversing_ = false;
    bool repeating_ = false;
    bool wallPhased_ = false;
    std::optional<double> target_;
    double startValue_ = 0;
    std::optional<double> startTime_;
    QPointer<AnimationClock> clock_;
    PageActivityScope *activity_ = nullptr;
};

} // namespace veltrin::kit
