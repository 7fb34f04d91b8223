/*
 * Moves values in step with window frames. An update request makes the window's AnimationClock
 * read the time, wake sleepers that are due and advance the thread's ClockAnimationDriver;
 * onFrame() then ticks the registered tickers and asks for another frame while any remain.
 * ClockMotion is such a ticker: it samples a path built from its current value and velocity, and
 * leaves the clock when the path is done. Clocks hold tickers as raw pointers, so a ticker must be
 * removed before it is destroyed.
 */
#include "veltrin/ui/animation_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QThreadStorage>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>

namespace veltrin {

namespace {

// One time base for every clock of the process: Qt's animations are shared
// by all windows of the thread, so the clocks must agree on "now".
double monotonicSeconds() {
    static const QElapsedTimer epoch = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return double(epoch.nsecsElapsed()) / 1e9;
}

// Weak pointers, because a clock dies with its window: entries turn null by themselves and are
// swept when the next clock is made.
QList<QPointer<AnimationClock>> &liveClocks() {
    static QList<QPointer<AnimationClock>> clocks;
    return clocks;
}

QThreadStorage<ClockAnimationDriver *> &drivers() {
    static QThreadStorage<ClockAnimationDriver *> storage;
    return storage;
}

} // namespace

// ---------------------------------------------------------------- driver

ClockAnimationDriver::ClockAnimationDriver() : QAnimationDriver(nullptr) { now_ = monotonicSeconds(); }

ClockAnimationDriver *ClockAnimationDriver::install() {
    if (!drivers().hasLocalData()) {
        auto *driver = new ClockAnimationDriver();
        // The thread storage owns the driver and deletes it when the thread ends. The qualified
        // call below reaches Qt's install(), which the static function of the same name hides.
        drivers().setLocalData(driver);
        driver->QAnimationDriver::install();
    }
    return drivers().localData();
}

ClockAnimationDriver *ClockAnimationDriver::installed() {
    return drivers().hasLocalData() ? drivers().localData() : nullptr;
}

qint64 ClockAnimationDriver::elapsed() const {
    // Rounded to whole milliseconds: started at 2.0 s and now at 2.25 s gives 250.
    return isRunning() ? qint64(std::llround((now_ - started_) * 1000)) : 0;
}

void ClockAnimationDriver::advanceTo(double seconds) {
    // Not clamped: a test's time source may start below the monotonic
    // clock (a step back while running only holds the animations, as Qt
    // ignores negative steps).
    now_ = seconds;
    if (isRunning()) {
        advance();
    }
}

void ClockAnimationDriver::start() {
    started_ = now_;
    QAnimationDriver::start();
    // The windows' frames carry the animations from here: every window
    // gets its clock (an animation may run in any of them).
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(window)) {
            AnimationClock::of(quick);
        }
    }
    requestFrames();
}

void ClockAnimationDriver::stop() {
    fallback_.stop();
    QAnimationDriver::stop();
}

// One exposed window is enough to carry the animations; the 16 ms timer is armed only if there is
// none.
void ClockAnimationDriver::requestFrames() {
    bool framed = false;
    for (const auto &clock : std::as_const(liveClocks())) {
        if (clock && clock->window()->isExposed()) {
            clock->window()->update();
            framed = true;
        }
    }
    if (!framed && !fallback_.isActive()) {
        // No window draws frames (all hidden, or animations without a
        // view): the animations still end, on the monotonic clock.
        fallback_.start(16, this);
    }
}

void ClockAnimationDriver::timerEvent(QTimerEvent *event) {
    if (event->timerId() != fallback_.timerId()) {
        QAnimationDriver::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats, so it is stopped on each event and armed again by requestFrames()
    // only if still no window is exposed.
    fallback_.stop();
    if (isRunning()) {
        advanceTo(monotonicSeconds());
        requestFrames();
    }
}

AnimationClock *AnimationClock::of(QQuickWindow *window) {
    if (!window) {
        return nullptr;
    }
    if (auto *existing = window->findChild<AnimationClock *>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new AnimationClock(window);
}

AnimationClock::AnimationClock(QQuickWindow *window) : QObject(window), window_(window) {
    frameTime_ = readTime();
    liveClocks().removeAll(nullptr);
    liveClocks().append(this);
    connect(window, &QQuickWindow::afterAnimating, this, &AnimationClock::onFrame);
    // Every frame of both render loops starts with an update request on
    // the GUI thread, before polish and sync.
    window->installEventFilter(this);
}

double AnimationClock::readTime() const { return source_ ? source_() : monotonicSeconds(); }

bool AnimationClock::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && event->type() == QEvent::UpdateRequest) {
        beginFrame();
    }
    return QObject::eventFilter(watched, event);
}

void AnimationClock::beginFrame() {
    frameTime_ = readTime();
    frameBegun_ = true;
    // Waking comes before the driver: adding to an idle clock rereads frameTime_, and the driver
    // then gets the newer value.
    wake(frameTime_);
    if (ClockAnimationDriver *driver = ClockAnimationDriver::installed()) {
        driver->advanceTo(frameTime_);
        // Checked after the advance, which may have ended the last animation.
        if (driver->isRunning()) {
            driver->requestFrames();
        }
    }
}

void AnimationClock::add(ClockTicker *ticker) {
    if (std::find(tickers_.begin(), tickers_.end(), ticker) == tickers_.end()) {
        // An idle clock's frame time is stale. With the last frame at 5.0 s, a motion joining at
        // 8.0 s would otherwise start at 5.0 and show three seconds of movement on its first tick.
        if (tickers_.empty()) {
            frameTime_ = readTime();
        }
        tickers_.push_back(ticker);
    }
    window_->update();
}

// Cancels both forms of registration. If the ticker was asleep, the wake timer may have been set
// for it, so it is set anew for those left.
void AnimationClock::remove(ClockTicker *ticker) {
    tickers_.erase(std::remove(tickers_.begin(), tickers_.end(), ticker), tickers_.end());
    const auto asleep = std::remove_if(sleepers_.begin(), sleepers_.end(),
                                       [ticker](const auto &sleeper) { return sleeper.first == ticker; });
    if (asleep != sleepers_.end()) {
        sleepers_.erase(asleep, sleepers_.end());
        wake(readTime());
    }
}

void AnimationClock::addAt(ClockTicker *ticker, double seconds) {
    // A ticker has at most one wake time: a later call replaces the earlier. A time already past
    // adds the ticker at once.
    std::erase_if(sleepers_, [ticker](const auto &sleeper) { return sleeper.first == ticker; });
    sleepers_.emplace_back(ticker, seconds);
    wake(readTime());
}

void AnimationClock::wake(double seconds) {
    std::vector<ClockTicker *> due;
    std::erase_if(sleepers_, [&](const auto &sleeper) {
        if (sleeper.second > seconds) {
            return false;
        }
        due.push_back(sleeper.first);
        return true;
    });
    for (ClockTicker *ticker : due) {
        add(ticker);
    }
    if (sleepers_.empty()) {
        wakeTimer_.stop();
        return;
    }
    // The timer runs to the nearest wake time, rounded up: at 10.0 s, with sleepers due at 10.0405
    // and 12.0, it is set for 41 ms.
    double next = sleepers_.front().second;
    for (const auto &sleeper : sleepers_) {
        next = std::min(next, sleeper.second);
    }
    // At least 1 ms: a timer a little early looks again rather than spins.
    wakeTimer_.start(std::max(1, int(std::ceil((next - seconds) * 1000))), Qt::PreciseTimer, this);
}

void AnimationClock::timerEvent(QTimerEvent *event) {
    if (event->timerId() != wakeTimer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    wake(readTime());
}

void AnimationClock::onFrame() {
    if (!frameBegun_) {
        // A frame without an update request (an expose).
        beginFrame();
    }
    // Left set, it would make a later expose without an update request tick with an old time.
    frameBegun_ = false;
    ++frames_;
    // A ticker may remove itself (or others) while ticking.
    const auto current = tickers_;
    for (ClockTicker *ticker : current) {
        // Checked against the live list, as a ticker removed by an earlier one may already be
        // destroyed. One added during the loop waits for the next frame.
        if (std::find(tickers_.begin(), tickers_.end(), ticker) != tickers_.end()) {
            ticker->tick(frameTime_);
        }
    }
    if (!tickers_.empty()) {
        window_->update();
    }
}

// ---------------------------------------------------------------- motion

namespace {

// A simulation as a motion's path; `Rest` is where the simulation settles.
template <typename S, double (S::*Rest)() const> class SimulationPath : public MotionPath {
public:
    explicit SimulationPath(S simulation) : simulation_(simulation) {}
    double x(double seconds) const override { return simulation_.x(seconds); }
    double dx(double seconds) const override { return simulation_.dx(seconds); }
    bool isDone(double seconds) const override { return simulation_.isDone(seconds); }
    double restX() const override { return (simulation_.*Rest)(); }

private:
    S simulation_;
};

using SpringPath = SimulationPath<SpringSimulation, &SpringSimulation::end>;
using FrictionPath = SimulationPath<FrictionSimulation, &FrictionSimulation::finalX>;

} // namespace

ClockMotion::ClockMotion(QQuickItem *parent) : QQuickItem(parent) {}

ClockMotion::~ClockMotion() {
    // clock_ is null here if the window, and the clock with it, went first.
    if (clock_) {
        clock_->remove(this);
    }
}

void ClockMotion::joinClock() {
    if (clock_) {
        // Added first: an idle clock takes a fresh frame time then.
        clock_->add(this);
        startTime_ = clock_->now();
    }
}

void ClockMotion::start() {
    const bool wasRunning = running();
    // A running motion gets a new path from where it stands, and runningChanged stays silent.
    // Without a window the path waits, counted as running, until itemChange() finds a clock.
    path_ = makePath();
    joinClock();
    pathStarted();
    if (!wasRunning) {
        emit runningChanged();
    }
}

void ClockMotion::stop() {
    if (clock_) {
        clock_->remove(this);
    }
    if (path_) {
        path_.reset();
        emit runningChanged();
    }
}

void ClockMotion::itemChange(ItemChange change, const ItemChangeData &data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        if (clock_) {
            clock_->remove(this);
        }
        clock_ = AnimationClock::of(data.window);
        // Time restarts at zero on the new clock, so the old path would replay from its beginning.
        // With no window there is no clock, and the motion pauses with path_ kept.
        if (clock_ && path_) {
            // Carry on from where the motion stood, with its velocity.
            path_ = makePath();
            joinClock();
        }
    }
}

void ClockMotion::tick(double seconds) {
    if (!path_) {
        return;
    }
    const double t = std::max(0.0, seconds - startTime_);
    if (path_->isDone(t)) {
        // The rest value replaces the sample, so the motion ends exactly there. It is read before
        // stop(), which deletes the path, and stored before runningChanged goes out.
        value_ = path_->restX();
        velocity_ = 0;
        stop();
        emit valueChanged();
        emit settled();
        return;
    }
    value_ = path_->x(t);
    velocity_ = path_->dx(t);
    emit valueChanged();
}

// ---------------------------------------------------------------- spring

SpringMotion::SpringMotion(QQuickItem *parent) : ClockMotion(parent) {}

SpringMotion::~SpringMotion() = default;

std::unique_ptr<MotionPath> SpringMotion::makePath() const {
    return std::make_unique<SpringPath>(SpringSimulation(spring_, value_, target_, velocity_));
}

void SpringMotion::setTarget(double target) {
    if (target == target_) {
        return;
    }
    target_ = target;
    emit targetChanged();
    // After completion a new target restarts the spring from its present state: turned back to 0
    // while at 0.4, it leaves from 0.4 with the velocity it had.
    if (completed_) {
        start();
    } else {
        // The first target is where the value starts.
        value_ = target;
        emit valueChanged();
    }
}

void SpringMotion::setMass(double v) {
    // Zero, negative and NaN values are ignored. A running path is not rebuilt here; the new mass
    // enters at the next makePath().
    if (v > 0 && v != spring_.mass) {
        spring_.mass = v;
        emit springChanged();
    }
}

void SpringMotion::setStiffness(double v) {
    if (v > 0 && v != spring_.stiffness) {
        spring_.stiffness = v;
        emit springChanged();
    }
}

void SpringMotion::setDamping(double v) {
    if (v >= 0 && v != spring_.damping) {
        spring_.damping = v;
        emit springChanged();
    }
}

void SpringMotion::jumpTo(double value) {
    // Stopped first so that no later frame moves the value again. With the target equal to the
    // value, a following setTarget(value) does nothing.
    stop();
    target_ = value;
    value_ = value;
    velocity_ = 0;
    emit targetChanged();
    emit valueChanged();
}

void SpringMotion::componentComplete() {
    ClockMotion::componentComplete();
    completed_ = true;
}

// ---------------------------------------------------------------- friction

FrictionMotion::FrictionMotion(QQuickItem *parent) : ClockMotion(parent) {}

FrictionMotion::~FrictionMotion() = default;

std::unique_ptr<MotionPath> FrictionMotion::makePath() const {
    return std::make_unique<FrictionPath>(FrictionSimulation(drag_, value_, velocity_));
}

void FrictionMotion::setDrag(double drag) {
    if (drag > 0 && drag < 1 && drag != drag_) {
        drag_ = drag;
        emit dragChanged();
    }
}

void FrictionMotion::fling(double velocity) {
    // A zero, infinite or NaN velocity ends a running fling and builds no path.
    if (velocity == 0 || !std::isfinite(velocity)) {
        stop();
        return;
    }
    velocity_ = velocity;
    start();
}

void FrictionMotion::jumpTo(double value) {
    // With the path gone, finalValue() falls back to value_, hence the second signal below.
    stop();
    value_ = value;
    velocity_ = 0;
    emit valueChanged();
    emit finalValueChanged();
}

} // namespace veltrin
