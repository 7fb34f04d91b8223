/*
 * Keeps RouteState in step with the core. The listeners set up in build and the attach count
 * decide when subscribe may go ahead; runSubscribe then awaits the core's snapshot and
 * applySnapshot publishes it, while unsubscribe and dropSync withdraw. serial_ ties these
 * together: runSubscribe, unsubscribe and dropSync advance it, so a reply that outlived its
 * request is recognised and ignored. build has to run first, since it fetches the clock the
 * retries use.
 */
#include "veltrin/state/route_tracker.h"

#include "veltrin/cells/microtask.h"
#include "veltrin/common/logger.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/system_cells.h"

#include <algorithm>
#include <array>

namespace veltrin {

namespace {

constexpr std::array<std::chrono::milliseconds, 5> kSubscribeRetryDelays = {
    std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(10),
    std::chrono::seconds(30)};

void logCoreFailure(const QString &what, std::exception_ptr error) {
    commonPrint().log(what + compactError(error), coreFailureLogLevel(error));
}

} // namespace

QString RouteState::toString() const {
    return QStringLiteral("RouteState(core %1, route %2, host %3, proxied %4, synced %5, live %6, resumes %7)")
        .arg(coreEpoch)
        .arg(routeVersion)
        .arg(hostEpoch)
        .arg(proxied)
        .arg(synced)
        .arg(live)
        .arg(resumes);
}

RouteState RouteTracker::build() {
    clock_ = ref().read(stateClockProvider);
    ref().onDispose([this] { cancelRetry(); });
    const CellRef self = ref();
    // Waits for a microtask so that changes to both inputs in one turn are judged by their final
    // values, with one update at most.
    auto syncProxied = [this, self](const auto &, const auto &) {
        scheduleMicrotask([this, self] {
            if (!self.mounted())
                return;
            const bool proxied = proxiedNow();
            if (proxied != state().proxied) {
                RouteState next = state();
                next.proxied = proxied;
                setState(next);
            }
        });
    };
    ref().listen(isStartProvider, syncProxied);
    ref().listen(suspendProvider, syncProxied);
    ref().listen(initProvider, [this](const auto &, bool) { subscribe(); });
    ref().listen(appVisibleProvider, [this](const auto &, bool visible) {
        if (visible)
            subscribe();
        else if (attachCount_ > 0)
            unsubscribe();
    });
    ref().listen(coreStatusProvider, [this](const auto &, CoreStatus status) {
        if (status == CoreStatus::connected)
            subscribe();
        else
            dropSync();
    });
    return RouteState{.proxied = proxiedNow()};
}

bool RouteTracker::proxiedNow() const { return ref().read(isStartProvider) && !ref().read(suspendProvider); }

bool RouteTracker::ready() const {
    return attachCount_ > 0 && ref().read(appVisibleProvider) && ref().read(initProvider) &&
           ref().read(coreStatusProvider) == CoreStatus::connected;
}

void RouteTracker::attach() {
    if (attachCount_++ == 0)
        subscribe();
}

void RouteTracker::detach() {
    // Extra calls are ignored, so the count cannot fall below zero.
    if (attachCount_ <= 0)
        return;
    if (--attachCount_ == 0)
        unsubscribe();
}

void RouteTracker::applySnapshot(const RouteSnapshot &snapshot) {
    RouteState next = state();
    next.coreEpoch = snapshot.coreEpoch();
    next.routeVersion = snapshot.routeVersion();
    // The first snapshot after a loss of sync advances the host epoch, so stamps from before the
    // gap stop fitting: unsynced at 3 becomes 4, and further snapshots while synced keep 4. It
    // must be tested before synced is set.
    if (!next.synced)
        ++next.hostEpoch;
    next.synced = true;
    next.live = true;
    setState(next);
}

void RouteTracker::bumpHostEpoch() {
    RouteState next = state();
    ++next.hostEpoch;
    setState(next);
}

void RouteTracker::markResumed() {
    RouteState next = state();
    ++next.resumes;
    setState(next);
}

void RouteTracker::subscribe() {
    // This attempt replaces the waiting retry, but retryAttempt_ is kept, so another failure goes
    // on to the next longer delay.
    if (retryTimer_) {
        retryTimer_->cancel();
        retryTimer_.reset();
    }
    if (!ready())
        return;
    // One call runs at a time; runSubscribe repeats the request when the current call ends.
    if (subscribing_) {
        resubscribe_ = true;
        return;
    }
    auto task = runSubscribe();
    Q_UNUSED(task);
}

QCoro::Task<void> RouteTracker::runSubscribe() {
    const CellRef self = ref();
    subscribing_ = true;
    resubscribe_ = false;
    const quint64 serial = ++serial_;
    std::optional<RouteSnapshot> snapshot;
    try {
        CoreController *core = self.read(coreHandlerProvider);
        auto pendingWatchRoute = core->watchRoute(true);
        snapshot = co_await pendingWatchRoute;
    } catch (...) {
        // A failing log must not leave the coroutine here, or subscribing_ would stay true and
        // block later subscriptions.
        try {
            logCoreFailure(QStringLiteral("watchRoute failed: "), std::current_exception());
        } catch (...) {
        }
    }
    if (!self.mounted())
        co_return;
    subscribing_ = false;
    // After an unsubscribe or dropSync during the wait the serial differs, and neither the
    // snapshot nor a retry applies.
    if (serial_ == serial) {
        if (snapshot) {
            retryAttempt_ = 0;
            applySnapshot(*snapshot);
        } else if (!resubscribe_) {
            retryLater();
        }
    }
    if (resubscribe_)
        subscribe();
}

void RouteTracker::retryLater() {
    // Attempt 0 waits 1 second, attempt 3 waits 10, and from attempt 4 on the index stays at the
    // last entry.
    const int index = std::clamp(retryAttempt_, 0, int(kSubscribeRetryDelays.size()) - 1);
    ++retryAttempt_;
    const CellRef self = ref();
    retryTimer_ = clock_->start(kSubscribeRetryDelays[size_t(index)], [this, self] {
        if (self.mounted())
            subscribe();
    });
}

void RouteTracker::cancelRetry() {
    if (retryTimer_) {
        retryTimer_->cancel();
        retryTimer_.reset();
    }
    retryAttempt_ = 0;
}

void RouteTracker::unsubscribe() {
    cancelRetry();
    const quint64 serial = ++serial_;
    const CellRef self = ref();
    // Clearing live is put off so that a subscription started again in the same turn, which
    // advances the serial, keeps it set without a flicker.
    scheduleMicrotask([this, self, serial] {
        if (self.mounted() && serial_ == serial && state().live) {
            RouteState next = state();
            next.live = false;
            setState(next);
        }
    });
    if (ref().read(coreStatusProvider) != CoreStatus::connected)
        return;
    // The cell comes in as a parameter because the lambda is gone when unsubscribe returns; a
    // parameter lives in the coroutine frame, a capture would not.
    auto release = [](CellRef cell) -> QCoro::Task<void> {
        try {
            CoreController *core = cell.read(coreHandlerProvider);
            auto pendingWatchRoute = core->watchRoute(false);
            co_await pendingWatchRoute;
        } catch (...) {
            logCoreFailure(QStringLiteral("watchRoute release failed: "), std::current_exception());
        }
    };
    auto task = release(self);
    Q_UNUSED(task);
}

// Unlike unsubscribe this clears synced too, so the next snapshot starts a new host epoch.
void RouteTracker::dropSync() {
    cancelRetry();
    ++serial_;
    if (state().synced || state().live) {
        RouteState next = state();
        next.synced = false;
        next.live = false;
        setState(next);
    }
}

const NotifierCell<RouteTracker> routeTrackerProvider = notifierCell<RouteTracker>("routeTracker", {.keepAlive = true});

} // namespace veltrin
