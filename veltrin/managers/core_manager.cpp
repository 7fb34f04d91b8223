/*
 * Receives the core's events and turns them into cell updates, messages and follow-up work, and
 * passes settings changes on to the setup action. Incoming data is stored first, while group
 * refreshes and error messages go through the shared debouncer and throttler. Tasks started here
 * are awaited by nobody; reportCoreManagerFailure takes them over and logs what fails. The core
 * status cell ties the parts together: it gates the log stream and the crash handling, and a new
 * connection sets the log stream again.
 */
#include "veltrin/managers/core_manager.h"

#include "veltrin/actions/core_action.h"
#include "veltrin/actions/geo_resource_action.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/actions/updating_action.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/route_tracker.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/setup_cells.h"

#include <QTimer>

namespace veltrin {

namespace {

// Keys in the shared throttler and debouncer. Because they differ, an error line does not use up
// the window of a dialer loop message, and a delay event does not restart the wait after a loaded
// provider.
const TaskTag kCoreErrorNotifierTag{QStringLiteral("coreErrorNotifier")};
const TaskTag kDialerLoopNotifierTag{QStringLiteral("dialerLoopNotifier")};
const TaskTag kUpdateDelayTag{QStringLiteral("updateDelay")};
const TaskTag kLoadedProviderTag{QStringLiteral("loadedProvider")};

// Runs a task nobody awaits; its failure is logged, never lost.
QCoro::Task<void> reportCoreManagerFailure(QCoro::Task<void> task, QString what) {
    try {
        co_await task;
    } catch (const LifetimeEnded &) {
        // Its owner went first: nothing failed.
    } catch (const std::exception &error) {
        commonPrint().log(what + QStringLiteral(" failed: ") + compactError(error), LogLevel::error);
    }
}

// Fits a task with a result to reportCoreManagerFailure, which takes tasks without one; an
// exception still passes through to be logged.
QCoro::Task<void> discardBool(QCoro::Task<bool> task) { co_await task; }

} // namespace

CoreManager::CoreManager(StateContainer &container, QObject *parent)
    : CoreManager(container, coreEventManager(), Timings{}, parent) {}

CoreManager::CoreManager(StateContainer &container, CoreEventManager &events, Timings timings, QObject *parent)
    : QObject(parent), container_(container), events_(events), timings_(timings) {
    foreground_ = [this] { return container_.read(appVisibleProvider); };
    listenTo(events_);
    // From here on it tracks the running updates by itself.
    container_.controller(updatingActionProvider);
    watchSettings();
}

CoreManager::~CoreManager() {
    // The registrations close with the listener; the settings listeners here.
    subscriptions_.clear();
}

void CoreManager::watchSettings() {
    StateContainer &cells = container_;
    subscriptions_.push_back(cells.listen(
        currentProfileIdProvider, [this](const std::optional<std::optional<qint64>> &, const std::optional<qint64> &) {
            // After the current frame: the change's other listeners first.
            QTimer::singleShot(0, this, [this] {
                // The timer has this object as its context, so the call is dropped if the manager
                // goes before it fires.
                auto setup = container_.controller(setupActionProvider);
                reportCoreManagerFailure(discardBool(setup->fullSetup()), QStringLiteral("Full setup"));
            });
        }));
    subscriptions_.push_back(
        cells.listen(updateParamsProvider, [this](const std::optional<UpdateParams> &, const UpdateParams &) {
            container_.controller(setupActionProvider)->updateConfigDebounce();
        }));
    subscriptions_.push_back(
        cells.listen(setupPatchProvider, [this](const std::optional<SetupPatch> &, const SetupPatch &) {
            container_.controller(setupActionProvider)->applyProfileDebounce(false);
        }));
    subscriptions_.push_back(
        cells.listen(appSettingProvider.select([](const AppSettingProps &p) { return p.testUrl(); }),
                     [this](const std::optional<QString> &previous, const QString &next) {
                         if (previous && *previous != next)
                             container_.controller(setupActionProvider)->applyProfileDebounce(true);
                     }));
    subscriptions_.push_back(
        cells.listen(globalRulesProvider, [this](const std::optional<AsyncValue<QList<Rule>>> &previous,
                                                 const AsyncValue<QList<Rule>> &next) {
            // Both sides must hold a value, so the first load of the rules, from loading to
            // loaded, asks for nothing; a later edit, from one loaded list to another, does.
            if (previous && previous->hasValue() && next.hasValue())
                container_.controller(setupActionProvider)->applyIfGlobalRulesUsed();
        }));
    subscriptions_.push_back(
        cells.listen(appSettingProvider.select([](const AppSettingProps &p) { return p.openLogs(); }),
                     [this](const std::optional<bool> &, const bool &) { syncLogStream(); }));
    subscriptions_.push_back(cells.listen(coreStatusProvider,
                                          [this](const std::optional<CoreStatus> &previous, const CoreStatus &next) {
                                              // An empty previous also compares as different from
                                              // connected. So the immediate first call covers a
                                              // core that was connected before this listener
                                              // existed, and a reconnect after a crash brings the
                                              // core back in line with the logs setting.
                                              if (next == CoreStatus::connected && previous != CoreStatus::connected)
                                                  syncLogStream();
                                          },
                                          {.fireImmediately = true}));
}

void CoreManager::syncLogStream() {
    if (container_.read(coreStatusProvider) != CoreStatus::connected)
        return;
    CoreController &core = *container_.read(coreHandlerProvider);
    if (container_.read(appSettingProvider).openLogs())
        core.startLog();
    else
        core.stopLog();
}

void CoreManager::onLog(const Log &log) {
    container_.controller(logsProvider)->add(log);
    // Lines of all levels go into the list above; errors alone go on to a message. With the
    // default window, a burst of twenty errors shows at most one message per 3000 ms.
    if (log.logLevel != LogLevel::error)
        return;
    const QString text = log.payload;
    throttler().call(
        kCoreErrorNotifierTag, [text] { dialogs().showNotifier(text, MessageLevel::error); }, timings_.messageWindow,
        true);
}

void CoreManager::onDelay(const Delay &delay) {
    auto proxies = container_.controller(proxiesActionProvider);
    // The delay is stored at once, but the group refresh waits for silence. Each new delay
    // restarts the wait: with the default 5000 ms, events at 0, 2 and 4 seconds lead to one
    // refresh request at 9 seconds.
    proxies->setDelay(delay);
    debouncer().call(
        kUpdateDelayTag,
        [this, alive = lifetime_.alive()] {
            if (alive)
                container_.controller(proxiesActionProvider)->updateGroupsDebounce();
        },
        timings_.groupsQuiet);
}

void CoreManager::onRequest(const TrackerInfo &trackerInfo) {
    container_.controller(requestsProvider)->addRequest(trackerInfo);
    container_.controller(requestCountProvider)->update([](qint64 count) { return count + 1; });
}

void CoreManager::onRequestTraffic(const RequestTraffic &traffic) {
    container_.controller(requestsProvider)->updateTraffic(traffic);
}

void CoreManager::onDns(const DnsQuery &dnsQuery) {
    container_.controller(dnsQueriesProvider)->add(dnsQuery);
    container_.controller(dnsQueryCountProvider)->update([](qint64 count) { return count + 1; });
}

namespace {

QCoro::Task<void> storeLoadedProvider(Alive alive, StateContainer *cells, QString name,
                                      std::function<void()> afterStore) {
    CoreController &core = *cells->read(coreHandlerProvider);
    QCoro::Task<std::optional<ExternalProvider>> fetching = core.getExternalProvider(name);
    const std::optional<ExternalProvider> provider = co_await fetching;
    // Ends the task here if the manager went during the fetch, before the cells are written or
    // afterStore runs. The name is a by-value parameter because the event's reference need not
    // last across the suspension.
    co_await alive;
    cells->controller(providersProvider)->setProvider(provider);
    afterStore();
}

} // namespace

void CoreManager::onLoaded(const QString &providerName) {
    const Alive alive = lifetime_.alive();
    const std::chrono::milliseconds quiet = timings_.groupsQuiet;
    auto afterStore = [this, alive, quiet] {
        // Runs after the provider is stored, so the quiet period starts there and not at the
        // event: a fetch of 800 ms puts the refresh request 5800 ms after the event. Providers
        // loaded close together share the tag and lead to one request.
        debouncer().call(
            kLoadedProviderTag,
            [this, alive] {
                if (alive)
                    container_.controller(proxiesActionProvider)->updateGroupsDebounce();
            },
            quiet);
    };
    reportCoreManagerFailure(storeLoadedProvider(alive, &container_, providerName, afterStore),
                             QStringLiteral("Loading provider ") + providerName);
}

void CoreManager::onCrash(const QString &message) {
    if (container_.read(coreStatusProvider) != CoreStatus::connected)
        return;
    // Changed before the restart begins: a second report of the same crash finds the status no
    // longer connected and returns above, so it does not start another restart.
    container_.controller(coreStatusProvider)->setValue(CoreStatus::disconnected);
    // An empty check counts as background: the restart goes ahead without a message.
    if (foreground_ && foreground_())
        dialogs().showNotifier(message, MessageLevel::error);
    auto core = container_.controller(coreActionProvider);
    reportCoreManagerFailure(core->restartAfterCrash(message), QStringLiteral("Core restart after a crash"));
}

void CoreManager::onGeoUpdate(const QString &type, bool updating, bool skipped, const std::optional<QString> &error) {
    container_.controller(geoResourceActionProvider)->handleCoreUpdate(type, updating, skipped, error);
}

void CoreManager::onRouteChanged(const RouteSnapshot &routeSnapshot) {
    container_.controller(routeTrackerProvider)->applySnapshot(routeSnapshot);
}

void CoreManager::onDialerLoop(const QString &text) {
    // Built now, in the language loaded at the time of the event, so the callback holds finished
    // text and needs nothing from the manager.
    const QString message = currentAppLocalizations().dialerProxyLoopStopped(text);
    throttler().call(
        kDialerLoopNotifierTag, [message] { dialogs().showNotifier(message, MessageLevel::error); },
        timings_.messageWindow, true);
}

void CoreManager::onTunFailed() {
    auto setup = container_.controller(setupActionProvider);
    reportCoreManagerFailure(setup->tunFailed(), QStringLiteral("TUN failure handling"));
}

} // namespace veltrin
