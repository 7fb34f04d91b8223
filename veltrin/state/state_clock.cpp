/*
 * Supplies wall time and one-shot timers through a replaceable cell. stateClockProvider hands out
 * one shared clock, whose start() wraps a QTimer in a handle that cancels it on destruction, so
 * the caller must hold the handle for as long as the timer should be able to fire.
 */
#include "veltrin/state/state_clock.h"

#include <QPointer>
#include <QTimer>

namespace veltrin {

namespace {

class QtStateTimer : public StateTimer {
public:
    QtStateTimer(std::chrono::milliseconds delay, std::function<void()> fire) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, timer_, [fire = std::move(fire)] { fire(); });
        timer_->start(delay);
    }
    ~QtStateTimer() override { cancel(); }
    // May run inside the timer's own callback, so the QTimer is freed later by the event loop; the
    // null pointer makes a second call do nothing.
    void cancel() override {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_ = nullptr;
        }
    }

private:
    QTimer *timer_;
};

class SystemStateClock : public StateClock {
public:
    DateTime now() const override { return DateTime::now(); }
    std::unique_ptr<StateTimer> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        return std::make_unique<QtStateTimer>(delay, std::move(fire));
    }
};

} // namespace

std::shared_ptr<StateClock> systemStateClock() {
    static const std::shared_ptr<StateClock> clock = std::make_shared<SystemStateClock>();
    return clock;
}

const Cell<std::shared_ptr<StateClock>> stateClockProvider =
    cell<std::shared_ptr<StateClock>>("stateClock", [](CellRef) { return systemStateClock(); }, {.keepAlive = true});

} // namespace veltrin
