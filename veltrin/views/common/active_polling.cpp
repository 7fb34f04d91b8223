/*
 * Runs a coroutine poll in a loop gated by window, frame, page activity and application state, and
 * builds a QML tick counter on it. Changes of these conditions lead to syncPolling, which starts
 * or stops the loop to match canPoll. runPoll and schedulePoll then hand over to each other
 * through the single-shot timer_, passing along the generation they were started with. stopPolling
 * raises generation_, so a poll that is still waiting finds itself stale when it resumes.
 */
#include "veltrin/views/common/active_polling.h"

#include "veltrin/common/lifetime.h"
#include "veltrin/common/logger.h"
#include "veltrin/kit/scopes.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <qcoro/qcorotask.h>

namespace veltrin::kit {

namespace {

// Whether the platform has reported a lifecycle state since start-up: until
// it has, the application counts as in the foreground (a window that was
// never activated, under a bare X server say, still polls).
bool &lifecycleReported() {
    static bool reported = false;
    // The connection is made once, on the first call, so only state changes after that call are
    // noticed.
    static const QMetaObject::Connection watch = [] {
        return QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
                                [](Qt::ApplicationState) { lifecycleReported() = true; });
    }();
    Q_UNUSED(watch);
    return reported;
}

bool isResumed(Qt::ApplicationState state) { return state == Qt::ApplicationActive; }

} // namespace

ActivePolling::ActivePolling(QString hostName, std::chrono::milliseconds interval, Poll poll, bool pollAtStart,
                             QObject *parent)
    : QObject(parent), hostName_(std::move(hostName)), interval_(interval), poll_(std::move(poll)),
      pollAtStart_(pollAtStart), lifetime_(std::make_unique<Lifetime>()) {
    timer_.setSingleShot(true);
    if (qGuiApp) {
        appResumed_ = !lifecycleReported() || isResumed(QGuiApplication::applicationState());
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ActivePolling::setApplicationState);
    } else {
        appResumed_ = true;
    }
}

ActivePolling::~ActivePolling() {
    // With appResumed_ false canPoll fails, so nothing can start the loop again during teardown.
    appResumed_ = false;
    stopPolling();
    lifetime_->end();
}

void ActivePolling::setHost(QQuickItem *host) {
    if (host_ == host)
        return;
    if (host_)
        disconnect(windowConnection_);
    if (activity_)
        disconnect(activity_, nullptr, this, nullptr);
    host_ = host;
    activity_ = nullptr;
    frameSeen_ = false;
    if (host) {
        windowConnection_ = connect(host, &QQuickItem::windowChanged, this, &ActivePolling::hostWindowChanged);
        activity_ = PageActivityScope::qmlAttachedProperties(host);
        connect(activity_, &PageActivityScope::activeChanged, this, &ActivePolling::updateVisible);
        visible_ = activity_->active();
    }
    hostWindowChanged();
}

void ActivePolling::hostWindowChanged() {
    disconnect(frameConnection_);
    QQuickWindow *window = host_ ? host_->window() : nullptr;
    if (!window) {
        frameSeen_ = false;
        stopPolling();
        return;
    }
    // Never during creation: the first sync comes after the next frame.
    frameConnection_ =
        connect(window, &QQuickWindow::afterAnimating, this, &ActivePolling::afterNextFrame, Qt::QueuedConnection);
    // An idle window may draw no frame by itself; without this request frameSeen_ could stay false
    // and the loop would not start.
    window->update();
}

void ActivePolling::afterNextFrame() {
    disconnect(frameConnection_);
    // The call was queued, so the host may have gone or left its window in the meantime.
    if (!host_ || !host_->window())
        return;
    frameSeen_ = true;
    syncPolling();
}

void ActivePolling::updateVisible() {
    const bool visible = activity_ ? activity_->active() : true;
    if (visible == visible_)
        return;
    visible_ = visible;
    syncPolling();
}

void ActivePolling::setApplicationState(Qt::ApplicationState state) {
    const bool resumed = isResumed(state);
    if (resumed == appResumed_)
        return;
    // Taken before appResumed_ changes, so that listeners can tell a real return to polling from a
    // change that altered nothing for this loop.
    const bool couldPoll = canPoll();
    appResumed_ = resumed;
    syncPolling();
    emit lifecycleChanged(couldPoll, canPoll());
}

void ActivePolling::detachFromApplication() {
    if (qGuiApp)
        disconnect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ActivePolling::setApplicationState);
}

bool ActivePolling::canPoll() const {
    const bool mounted = host_ && host_->window() && frameSeen_;
    // The extra condition is called last, only when the others hold; an unset one counts as met.
    return mounted && appResumed_ && visible_ && (!extra_ || extra_());
}

void ActivePolling::startPolling() {
    if (!canPoll() || running_)
        return;
    // Both fields are set before the first poll because isCurrentPoll compares against them.
    running_ = true;
    const quint64 generation = ++generation_;
    if (pollAtStart_)
        runPoll(generation);
    else
        schedulePoll(generation);
}

void ActivePolling::stopPolling() {
    running_ = false;
    // Raised even when nothing runs. A loop started as generation 1 is stopped by 2 and started
    // again as 3, so the old poll compares 1 with 3 and ends.
    ++generation_;
    timer_.stop();
    disconnect(&timer_, &QTimer::timeout, this, nullptr);
}

void ActivePolling::restartPolling() {
    stopPolling();
    syncPolling();
}

void ActivePolling::syncPolling() {
    if (canPoll())
        startPolling();
    else
        stopPolling();
}

bool ActivePolling::isCurrentPoll(quint64 generation) const {
    return canPoll() && running_ && generation == generation_;
}

void ActivePolling::schedulePoll(quint64 generation) {
    timer_.stop();
    // Each wait has its own connection carrying its generation; were the old one kept, one timeout
    // would call several handlers.
    disconnect(&timer_, &QTimer::timeout, this, nullptr);
    connect(&timer_, &QTimer::timeout, this, [this, generation] {
        disconnect(&timer_, &QTimer::timeout, this, nullptr);
        if (isCurrentPoll(generation))
            runPoll(generation);
    });
    timer_.start(interval_);
}

QCoro::Task<void> ActivePolling::runPoll(quint64 generation) {
    // The loop may go while the poll waits (its view was closed).
    const Alive alive = lifetime_->alive();
    // The alive test comes first, so a poll that asks after this object has gone does not reach
    // its members.
    const IsCurrent isCurrent = [this, alive, generation] { return alive && isCurrentPoll(generation); };
    try {
        QCoro::Task<void> polling = poll_(isCurrent);
        co_await polling;
    } catch (const LifetimeEnded &) {
        // The work's owner went while it waited (its view was closed): no
        // failure, and nothing to report.
    } catch (const std::exception &error) {
        commonPrint().log(hostName_ + QStringLiteral(" poll error: ") + compactError(error), LogLevel::warning);
    } catch (...) {
        commonPrint().log(hostName_ + QStringLiteral(" poll error: unknown failure"), LogLevel::warning);
    }
    co_await alive;
    // A poll that threw arrives here too, so an error is logged and the loop goes on after the
    // interval. The timer is started before the signal, so a handler calling stopPolling cancels
    // it as well.
    if (isCurrentPoll(generation)) {
        schedulePoll(generation);
        emit pollFinished(generation);
    }
}

TickBuilder::TickBuilder(QQuickItem *parent)
    : QQuickItem(parent), polling_(
                              QStringLiteral("TickBuilder"), std::chrono::milliseconds(60'000),
                              [this](const ActivePolling::IsCurrent &) { return tickOnce(); }, false) {
    polling_.setHost(this);
    // Back in the foreground: tick at once, so the shown text is fresh; the
    // next tick comes one period later.
    connect(&polling_, &ActivePolling::lifecycleChanged, this, [this](bool couldPoll, bool canPoll) {
        // A lifecycle change while the page is hidden gives false for both values and does not
        // tick.
        if (!couldPoll && canPoll)
            advance();
    });
}

QCoro::Task<void> TickBuilder::tickOnce() {
    // Nothing here waits, so the poll ends at once and the next one is scheduled a full period
    // later.
    advance();
    co_return;
}

void TickBuilder::setPeriod(int period) {
    if (period == this->period())
        return;
    // The running loop keeps its schedule; the new period applies next.
    polling_.setInterval(std::chrono::milliseconds(std::max(1, period)));
    emit periodChanged();
}

void TickBuilder::advance() {
    ++tick_;
    emit tickChanged();
}

} // namespace veltrin::kit
