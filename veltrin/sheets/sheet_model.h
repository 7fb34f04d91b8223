#pragma once

// The snap sheet's motion: where it may rest (its stops, from the detents,
// the room, the keyboard and the content's height), how a drag moves it
// and the route's presentation, how a release picks a stop or closes, and
// the settle spring that brings it there on the window's animation clock.
//
// Heights are logical pixels measured upward from the top of the keyboard
// (the bottom of the viewport without one); every delta and velocity here
// is positive upward (the sheet grows). Callers negate the toolkit's
// vertical deltas, which run downward.

#include "veltrin/ui/animation_clock.h"

#include <QObject>
#include <QPointer>
#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace veltrin::sheets {

// The natural frequency of every spring of a sheet, per second.
inline const double kSheetOmega = 18.257418583505537; // sqrt(1000 / 3)

// A damped spring around `target` with the sheet's natural frequency:
// ratio >= 1 is taken as critically damped.
class SheetSpring : public MotionPath {
public:
    struct Tolerance {
        double distance;
        double velocity;
    };
    SheetSpring(double target, double ratio, double offset, double velocity, Tolerance tolerance);
    double offset(double t) const;
    double x(double t) const override;
    double dx(double t) const override;
    bool isDone(double t) const override;
    double restX() const override { return target_; }

private:
    double target_, ratio_, x0_, u_;
    double omegaD_ = 0;
    Tolerance tolerance_;
};

// The damping ratio and start velocity of a spring that must travel
// `distance` when released at `velocity`: a velocity away from the target
// is dropped; towards it, it survives up to a cap (0.75 of omega times the
// distance for a settle between stops, `soft`, which also lowers the ratio
// towards 0.8 for fast releases; 1 of it for the presentation).
std::pair<double, double> sheetLaunch(bool soft, double distance, double velocity);

// max(x, 0) bent smoothly over the width w: x from w on, 0 up to -w,
// (x + w)^2 / 4w between.
double softLimit(double x, double w);

// What the model asks of its route: the presentation (0 off screen, 1
// shown) and the three ways it moves it.
class SheetPresenter {
public:
    virtual ~SheetPresenter() = default;
    virtual double presentation() const = 0;
    // The presentation runs in reverse (the route closes).
    virtual bool closing() const = 0;
    // Sets the presentation (a drag below the smallest stop).
    virtual void dragPresentation(double value) = 0;
    // Springs the presentation back to 1 at `velocity` (units per second).
    virtual void restorePresentation(double velocity) = 0;
    // Starts closing at `velocity` (units per second, a close that is
    // refused leaves the sheet presented).
    virtual void closeSheet(double velocity) = 0;
};

class SheetModel : public QObject, public ClockTicker {
    Q_OBJECT
    Q_PROPERTY(double height READ height NOTIFY changed)
    Q_PROPERTY(bool settling READ settling NOTIFY settlingChanged)
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    Q_PROPERTY(double lift READ lift NOTIFY liftChanged)
public:
    struct Resting {
        int index = 0;
    };
    struct Settling {
        int index = 0;
        double offset = 0;
        double velocity = 0;
        double ratio = 1;
    };
    struct Holding {
        double base = 0;
        double stretch = 0;
        bool dragging = false;
    };
    using Activity = std::variant<Resting, Settling, Holding>;

    static constexpr double kEpsilon = 1e-10;
    // Travel added to a release's position per unit of velocity (about
    // 0.099 s of it).
    static constexpr double kProjection = 0.09899999999999992;

    SheetModel(SheetPresenter *presenter, std::vector<double> detents, bool fitsContent, QObject *parent = nullptr);
    ~SheetModel() override;

    // The clock that runs the settle spring (none: tick() by hand).
    void setClock(AnimationClock *clock);

    // The room (viewport height H) and keyboard inset K of a layout, and
    // the height the content is laid out at (beginLayout below).
    double roomHeight() const { return room_; }
    double keyboardInset() const { return keyboard_; }
    // The content's natural height when shorter than its room, else
    // infinity.
    double contentLimit() const { return contentLimit_; }

    std::vector<double> stops() const;
    double top() const;
    double stretchExtent(double tallestStop) const;
    double heightIn(const std::vector<double> &stops) const;
    double height() const { return heightIn(stops()); }
    double minHeight() const { return stops().front(); }
    bool isOpen() const;
    const Activity &activity() const { return activity_; }
    bool ticking() const { return ticking_; }

    bool settling() const { return settling_; }
    bool open() const { return open_; }
    double lift() const { return lift_; }

    // A drag moved by `delta`; the part consumed. Only the sheet's own
    // surface `stretches` it past its tallest stop.
    double dragBy(double delta, bool stretches = false);
    // A drag ended (0: cancelled).
    void dragEnd(double velocity);
    // One stop up (direction > 0) or down (< 0): a wheel step.
    void settleTowards(double direction);
    // The route started closing: a running settle holds where it is.
    void stop();

    // Layout: stores the room and inset and returns the height the content
    // is laid out at.
    double beginLayout(double roomHeight, double keyboardInset);
    // The content's natural height at the layout height given: shorter
    // content limits the stops (a fitting sheet), a running settle follows
    // the moved stop without a jump.
    void contentMeasured(double naturalHeight, double room);
    // After a layout: the lift and open notifiers follow.
    void endLayout();
    // A measurement the next layout should make first (the room), if any.
    std::optional<double> pendingMeasurement() const { return pendingMeasurement_; }
    double contentLayoutHeight() const { return contentLayoutHeight_; }

    // The route's presentation moved.
    void syncLift();

    void tick(double seconds) override;

signals:
    void changed();
    void settlingChanged();
    void openChanged();
    void liftChanged();

private:
    void hold(bool dragging);
    void settleTo(int index, double velocity);
    void closeAt(double velocity, double closedExtent);
    void rest(int index);
    void stopTicker();
    void changedNow();
    void syncOpen();
    void measureBeforeMoving();
    void refit(double limit);
    void keepSettlingFrom(double oldHeight);
    double tallestRoom() const;
    void setSettling(bool settling);

    SheetPresenter *presenter_;
    std::vector<double> detents_;
    bool fitsContent_;
    double room_ = 0;
    double keyboard_ = 0;
    double contentLimit_ = std::numeric_limits<double>::infinity();
    double fullMeasure_ = 0;
    std::optional<double> pendingMeasurement_;
    double contentLayoutHeight_ = 0;
    double contentExtent_ = 0;
    bool presentationDragged_ = false;
    bool settling_ = false;
    bool open_ = false;
    double lift_ = 0;
    Activity activity_ = Resting{0};
    bool ticking_ = false;
    std::optional<double> lastStamp_;
    QPointer<AnimationClock> clock_;
};

} // namespace veltrin::sheets
