#include "veltrin/common/scheduler.h"

#include "veltrin/common/lifetime.h"
#include "veltrin/common/logger.h"

#include <QTimer>

namespace veltrin {

QString TaskTag::toString() const {
    if (keys_.isEmpty())
        return name_;
    return u'(' + name_ + QStringLiteral(", ") + keys_.join(QStringLiteral(", ")) + u')';
}

namespace detail {

namespace {

void logFailure(const TaskTag &tag, std::exception_ptr error) {
    // C++ failures carry no stack trace; the tag and the error's short text
    // identify the task.
    commonPrint().log(QStringLiteral("Scheduled task ") + tag.toString() + QStringLiteral(" failed: ") +
                          compactError(error),
                      LogLevel::warning);
}

QCoro::Task<void> reportWhenFailing(TaskTag tag, QCoro::Task<void> work) {
    try {
        co_await work;
    } catch (const LifetimeEnded &) {
        // Its owner went: that work had nothing left to do.
    } catch (...) {
        logFailure(tag, std::current_exception());
    }
}

} // namespace

void applyAndReport(const TaskTag &tag, const ScheduledRunner &runner) {
    std::optional<QCoro::Task<void>> work;
    try {
        work = runner();
    } catch (...) {
        logFailure(tag, std::current_exception());
        return;
    }
    if (work)
        reportWhenFailing(tag, std::move(*work)); // runs on by itself
}

} // namespace detail

namespace {

QTimer *oneShot(std::chrono::milliseconds duration) {
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // a quiet period is never cut short
    timer->setInterval(duration);
    return timer;
}

void dispose(QTimer *timer) {
    timer->stop();
    timer->disconnect();
    timer->deleteLater(); // may be inside its own timeout
}

} // namespace

// ---------------------------------------------------------------- Debouncer

Debouncer::~Debouncer() {
    for (QTimer *timer : std::as_const(timers_))
        delete timer;
}

void Debouncer::schedule(const TaskTag &tag, detail::ScheduledRunner runner, std::chrono::milliseconds duration) {
    if (QTimer *old = timers_.take(tag))
        dispose(old);
    pending_.insert(tag, std::move(runner));
    QTimer *timer = oneShot(duration);
    timers_.insert(tag, timer);
    QObject::connect(timer, &QTimer::timeout, [this, tag, timer] {
        if (timers_.value(tag) == timer)
            timers_.remove(tag);
        dispose(timer);
        const auto found = pending_.find(tag);
        if (found == pending_.end())
            return;
        detail::ScheduledRunner runner = std::move(found.value());
        pending_.erase(found);
        detail::applyAndReport(tag, runner);
    });
    timer->start();
}

void Debouncer::cancel(const TaskTag &tag) {
    pending_.remove(tag);
    if (QTimer *timer = timers_.take(tag))
        dispose(timer);
}

// ---------------------------------------------------------------- Throttler

Throttler::~Throttler() {
    for (QTimer *timer : std::as_const(timers_))
        delete timer;
}

bool Throttler::start(const TaskTag &tag, detail::ScheduledRunner runner, std::chrono::milliseconds duration,
                      bool fire) {
    if (timers_.contains(tag))
        return true;
    QTimer *timer = oneShot(duration);
    timers_.insert(tag, timer);
    if (fire) {
        QObject::connect(timer, &QTimer::timeout, [this, tag, timer] {
            timers_.remove(tag);
            dispose(timer);
        });
        timer->start();
        detail::applyAndReport(tag, runner);
    } else {
        QObject::connect(timer, &QTimer::timeout, [this, tag, timer, runner = std::move(runner)] {
            timers_.remove(tag);
            dispose(timer);
            detail::applyAndReport(tag, runner);
        });
        timer->start();
    }
    return false;
}

Debouncer &debouncer() {
    static Debouncer instance;
    return instance;
}

Throttler &throttler() {
    static Throttler instance;
    return instance;
}

// ------------------------------------------------------------- after frame

namespace {
FrameHook &frameHook() {
    static FrameHook hook;
    return hook;
}
} // namespace

void setFrameHook(FrameHook hook) { frameHook() = std::move(hook); }

void runAfterFrame(std::function<void()> callback) {
    if (frameHook() && frameHook()(callback))
        return;
    QTimer::singleShot(0, std::move(callback));
}

} // namespace veltrin
