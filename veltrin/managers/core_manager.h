#pragma once

// The one listener of the core's events for the interface's whole life:
// turns them into cell updates, user messages and crash recovery, and
// carries the settings changes that must reach the running core to the
// setup action.

#include "veltrin/cells/cells.h"
#include "veltrin/common/lifetime.h"
#include "veltrin/core/core_events.h"

#include <QObject>
#include <chrono>
#include <functional>

namespace veltrin {

class CoreManager : public QObject, private CoreEventListener {
public:
    // The quiet periods and windows the handlers use (short in tests).
    struct Timings {
        // Core error lines and dialer loops shown at most once per window.
        std::chrono::milliseconds messageWindow{3000};
        // Group refresh after the last delay or loaded-provider event.
        std::chrono::milliseconds groupsQuiet{5000};
    };

    // Listens to the application's event dispatcher.
    explicit CoreManager(StateContainer &container, QObject *parent = nullptr);
    CoreManager(StateContainer &container, CoreEventManager &events, Timings timings, QObject *parent = nullptr);
    ~CoreManager() override;

    // Whether the application is in the foreground (a crash is then also
    // shown); the window's visibility unless replaced.
    void setForegroundCheck(std::function<bool()> check) { foreground_ = std::move(check); }

    // Starts or stops the core's log stream to match the settings; nothing
    // while the core is not connected.
    void syncLogStream();

private:
    void watchSettings();

    void onLog(const Log &log) override;
    void onDelay(const Delay &delay) override;
    void onRequest(const TrackerInfo &trackerInfo) override;
    void onRequestTraffic(const RequestTraffic &traffic) override;
    void onDns(const DnsQuery &dnsQuery) override;
    void onLoaded(const QString &providerName) override;
    void onCrash(const QString &message) override;
    void onGeoUpdate(const QString &type, bool updating, bool skipped, const std::optional<QString> &error) override;
    void onRouteChanged(const RouteSnapshot &routeSnapshot) override;
    void onDialerLoop(const QString &text) override;
    void onTunFailed() override;

    StateContainer &container_;
    CoreEventManager &events_;
    Timings timings_;
    std::function<bool()> foreground_;
    std::vector<CellSubscription> subscriptions_;
    // Work that may fire after the manager has gone (debounced, awaited)
    // holds a guard on it.
    Lifetime lifetime_;
};

} // namespace veltrin
