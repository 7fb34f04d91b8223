#pragma once

// Follows the proxy core's routing for the routed probes: the core's epoch
// and route version (from the core's route snapshots), a host epoch the
// application advances when the machine's network changes, whether traffic
// is proxied, whether the state is in step with the core, whether the
// route subscription is held, and how often the application was resumed.
// While a probe cell is attached, the application is visible and
// initialised and the core connected, the tracker holds a route
// subscription at the core (failed subscriptions are retried after 1, 2,
// 5, 10 and then 30 seconds).
#include "veltrin/cells/cells.h"
#include "veltrin/payloads/core_payloads.h"
#include "veltrin/state/state_clock.h"

#include <QHashFunctions>
#include <QString>
#include <memory>

namespace veltrin {

struct RouteState {
    qint64 coreEpoch = 0;
    qint64 routeVersion = 0;
    qint64 hostEpoch = 0;
    bool proxied = false;
    bool synced = false;
    bool live = false;
    qint64 resumes = 0;

    bool operator==(const RouteState &) const = default;
    QString toString() const;
};

inline size_t qHash(const RouteState &s, size_t seed = 0) {
    return qHashMulti(seed, s.coreEpoch, s.routeVersion, s.hostEpoch, s.proxied, s.synced, s.live, s.resumes);
}

class RouteTracker : public Notifier<RouteState> {
public:
    RouteState build() override;

    // A probe cell starts or stops needing route reports.
    void attach();
    void detach();
    // A snapshot from the subscription or a route event.
    void applySnapshot(const RouteSnapshot &snapshot);
    // The machine's network changed.
    void bumpHostEpoch();
    // The application came back to the foreground.
    void markResumed();
    // Asks the core for a fresh snapshot when ready (also when a probe saw
    // newer route counters than the state holds).
    void subscribe();

    int attachCount() const { return attachCount_; }

private:
    QCoro::Task<void> runSubscribe();
    bool ready() const;
    bool proxiedNow() const;
    void unsubscribe();
    void dropSync();
    void retryLater();
    void cancelRetry();

    int attachCount_ = 0;
    quint64 serial_ = 0;
    bool subscribing_ = false;
    bool resubscribe_ = false;
    std::unique_ptr<StateTimer> retryTimer_;
    int retryAttempt_ = 0;
    std::shared_ptr<StateClock> clock_;
};

// Kept alive.
extern const NotifierCell<RouteTracker> routeTrackerProvider;

} // namespace veltrin
