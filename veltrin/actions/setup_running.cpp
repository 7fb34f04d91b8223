// The setup action's running side: hot settings, switching the listener on
// and off, the run-time ticker, suspend on excluded networks, the mode and
// the TUN failure check.

#include "veltrin/actions/common_action.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/actions/profile_headers_action.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"

#include <qcoro/qcorotimer.h>

namespace veltrin {

namespace {

const TaskTag kUpdateConfigTag{QStringLiteral("updateConfig")};
const TaskTag kSuspendTag{QStringLiteral("suspend")};
const TaskTag kDebouncedApplyTag{QStringLiteral("applyProfile")};
constexpr std::chrono::seconds kRunTimeTick{1};

// The core did not confirm a listener change.
CoreMethodException unanswered(CoreMethod method) {
    return CoreMethodException(QStringLiteral("no_response"),
                               QStringLiteral("Core did not answer ") + wireName(method));
}

} // namespace

// ---- hot settings -----------------------------------------------------------------

void SetupAction::updateConfigDebounce() {
    // Counted now and again when updateConfig runs, so that a TUN query in flight notices the
    // change at either moment.
    ++setupRequests_;
    debouncer().call(kUpdateConfigTag, whileAlive(this, &SetupAction::updateConfig));
}

// Asks for administrator rights before entering the setup queue, so an open prompt does not hold a
// place in it. When the core must restart instead, the hot update is not sent.
QCoro::Task<void> SetupAction::updateConfig() {
    ++setupRequests_;
    auto body = [this]() -> QCoro::Task<void> {
        const PatchClashConfig patch = container().read(patchClashConfigProvider);
        auto asking = requestAdmin(patch.tun().enable());
        if (!co_await std::move(asking)) {
            auto restarting = restartCoreAfterAuthorization();
            co_await std::move(restarting);
            co_return;
        }
        auto queued = setupScheduler_.run([this] { return runUpdateConfig(); });
        co_await std::move(queued);
    };
    auto running = globalState().safeRun(body);
    co_await std::move(running);
}

// Reads the settings when the queue reaches it, not when the update was requested, so the latest
// values are sent.
QCoro::Task<void> SetupAction::runUpdateConfig() {
    StateContainer &cells = container();
    const NetworkProps network = cells.read(networkSettingProvider);
    const PatchClashConfig patch = cells.read(patchClashConfigProvider);
    const AppSettingProps app = cells.read(appSettingProvider);
    const UpdateParams params =
        effectivePatchConfig(patch).toUpdateParams(network.authentication().credentials(), !app.checkCertificate());
    auto sending = coreFacade().updateConfig(params);
    const QString answer = co_await std::move(sending);
    // An empty answer means the core accepted the update; other text is its error and ends the run
    // before the TUN check.
    if (!answer.isEmpty())
        throw MessageException(answer);
    reconcileTun();
}

// ---- running state ----------------------------------------------------------------

QCoro::Task<bool> SetupAction::setRunning(bool running, bool initialize) {
    // A start that arrives before initialization is done waits; a stop does not. Of two starts
    // waiting together, both note the same request: the first to wake replaces runRequest_ and
    // goes on, the second finds it changed and returns true without acting.
    if (running && !initialize && !container().read(initProvider)) {
        const auto noted = runRequest_;
        if (!initCompleter_)
            initCompleter_.emplace();
        const core_async::Completer<bool> init = *initCompleter_;
        co_await init.waitFor(core_async::kForever);
        if (runRequest_ != noted)
            co_return true;
    }
    auto switching = run(running, running && initialize, false, false);
    co_return co_await std::move(switching);
}

// Stores the request as the latest one; later steps compare this pointer, not the contents, to
// tell whether they were overtaken. previousStartTime has to be captured before setLocalRunning
// changes startTime_, since a rollback restores it. The local state switches at once, ahead of the
// core's answer.
QCoro::Task<bool> SetupAction::run(bool running, bool initialize, bool resume, bool undoesFailedStart) {
    auto request = std::make_shared<const RunRequest>(RunRequest{.running = running,
                                                                 .initialize = initialize,
                                                                 .resume = resume,
                                                                 .previousStartTime = startTime_,
                                                                 .undoesFailedStart = undoesFailedStart});
    runRequest_ = request;
    setLocalRunning(running);
    if (initialize)
        globalState().preStart = false;
    if (running) {
        auto starting = start(request);
        co_return co_await std::move(starting);
    }
    auto stopping = stop(request);
    co_return co_await std::move(stopping);
}

QCoro::Task<bool> SetupAction::start(std::shared_ptr<const RunRequest> request) {
    if (request->initialize) {
        bool result = false;
        try {
            auto preload = [this, request]() { return startCoreRunning(request); };
            auto applying = applyProfile({.force = !request->resume, .preloadInvoke = preload});
            result = co_await std::move(applying);
        } catch (...) {
            result = false;
        }
        // Undone outside the handler because a coroutine cannot await inside one, and so that a
        // false result takes the same way. Only the latest request is undone; otherwise a newer
        // one would be overridden.
        if (!result && runRequest_ == request) {
            auto undo = [this]() { return run(false, false, false, true); };
            auto undoing = globalState().safeRun(undo);
            co_await std::move(undoing);
        }
        co_return result;
    }
    std::exception_ptr failure;
    try {
        auto starting = startCoreRunning(request);
        co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        rollbackRunning(request);
        std::rethrow_exception(failure);
    }
    reconcileTun();
    // The inputs may have changed since the last apply, so a start that finds them different
    // schedules a forced one. The request is compared again because a stop can arrive during the
    // check.
    auto checking = inputsApplied();
    const bool applied = co_await std::move(checking);
    if (runRequest_ == request && !applied)
        applyProfileDebounce(true);
    co_return true;
}

QCoro::Task<void> SetupAction::startCoreRunning(std::shared_ptr<const RunRequest> request) {
    auto switching = setCoreRunningFor(request);
    const bool ok = co_await std::move(switching);
    if (!ok && runRequest_ == request)
        throw unanswered(CoreMethod::startListener);
}

// For the latest request, an exception brings back the running state with its old start time. A
// false answer instead leaves the state stopped, and the traffic is cleared before the error is
// thrown.
QCoro::Task<bool> SetupAction::stop(std::shared_ptr<const RunRequest> request) {
    bool ok = false;
    std::exception_ptr failure;
    try {
        auto switching = setCoreRunningFor(request);
        ok = co_await std::move(switching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        rollbackRunning(request);
        std::rethrow_exception(failure);
    }
    if (runRequest_ != request)
        co_return true;
    clearTraffic();
    if (!ok)
        throw unanswered(CoreMethod::stopListener);
    co_return true;
}

// The checks sit inside the queued body so that they see the state when the request's turn comes.
// If a stop arrives before the queue reaches an earlier start, that start is skipped and only the
// stop goes to the core. A skipped step returns true, because the callers read false as a core
// that did not answer.
QCoro::Task<bool> SetupAction::setCoreRunningFor(std::shared_ptr<const RunRequest> request) {
    auto body = [this, request]() -> QCoro::Task<bool> {
        StateContainer &cells = container();
        if (runRequest_ != request)
            co_return true;
        if (request->running && cells.read(suspendProvider))
            co_return true;
        if (cells.read(safeModeProvider))
            co_return true;
        auto switching = setListening(request->running);
        co_return co_await std::move(switching);
    };
    auto queued = runningScheduler_.run(std::move(body));
    co_return co_await std::move(queued);
}

// Both callers here hold the running queue, so switches do not overlap. The options are recorded
// only after the core confirmed a start; a stop or a false answer clears them.
QCoro::Task<bool> SetupAction::setListening(bool listen) {
    StateContainer &cells = container();
    auto reading = cells.future(vpnOptionsProvider);
    const VpnOptions options = co_await std::move(reading);
    auto switching = setCoreRunning(listen);
    const bool ok = co_await std::move(switching);
    cells.controller(runningVpnOptionsProvider)
        ->setValue(listen && ok ? std::optional<VpnOptions>(options) : std::nullopt);
    co_return ok;
}

QCoro::Task<bool> SetupAction::setCoreRunning(bool listen) {
    if (listen) {
        auto starting = coreFacade().startListener();
        co_return co_await std::move(starting);
    }
    auto stopping = coreFacade().stopListener();
    co_return co_await std::move(stopping);
}

void SetupAction::resetCoreTraffic() { coreFacade().resetTraffic(); }

// An overtaken request changes nothing, since the state now belongs to the newer one. The start
// time goes back first, because setLocalRunning sets a new one only when there is none: if a run
// begun at 10:00 fails to stop at 10:30, its run time continues at 30 minutes.
void SetupAction::rollbackRunning(const std::shared_ptr<const RunRequest> &request) {
    if (runRequest_ != request)
        return;
    startTime_ = request->previousStartTime;
    setLocalRunning(!request->running);
}

void SetupAction::setLocalRunning(bool running) {
    // Stopped on a start too, because syncRuntimeTicker returns early for an active ticker and
    // would skip its immediate refresh.
    if (runtimeTicker_)
        runtimeTicker_->stop();
    if (running) {
        if (!startTime_)
            startTime_ = now();
        updateRunTime();
        syncRuntimeTicker();
        return;
    }
    startTime_.reset();
    // A waiting apply is dropped along with its force flag; the next plain start compares the
    // inputs and schedules one if needed.
    debouncer().cancel(kDebouncedApplyTag);
    pendingForce_ = false;
    updateRunTime();
}

void SetupAction::updateRunTime() {
    std::optional<qint64> runTime;
    if (startTime_)
        runTime = startTime_->msecsTo(now());
    container().controller(runTimeProvider)->setValue(runTime);
}

void SetupAction::syncRuntimeTicker() {
    if (disposed_)
        return;
    // Only a visible window shows traffic on this platform.
    if (startTime_ && container().read(appVisibleProvider)) {
        if (runtimeTicker_ && runtimeTicker_->isActive())
            return;
        refreshRunningState();
        if (!runtimeTicker_) {
            runtimeTicker_ = new QTimer(this);
            QObject::connect(runtimeTicker_, &QTimer::timeout, this, [this] { refreshRunningState(); });
        }
        runtimeTicker_->start(std::chrono::milliseconds(kRunTimeTick));
        return;
    }
    if (runtimeTicker_)
        runtimeTicker_->stop();
}

void SetupAction::refreshRunningState() {
    updateRunTime();
    // Not awaited: a tick that finds the previous read unfinished is dropped.
    container().controller(commonActionProvider)->updateTraffic();
}

void SetupAction::clearTraffic() {
    StateContainer &cells = container();
    resetCoreTraffic();
    cells.controller(trafficsProvider)->clear();
    cells.controller(totalTrafficProvider)->setValue(Traffic{});
}

void SetupAction::syncSuspend() { debouncer().call(kSuspendTag, whileAlive(this, &SetupAction::runSuspendSync)); }

// Shares the running queue with starts and stops, so it cannot overlap them. It switches only the
// listener: the start time and the run request stay, so a suspended run keeps its run time.
QCoro::Task<void> SetupAction::runSuspendSync() {
    auto body = [this]() -> QCoro::Task<void> {
        StateContainer &cells = container();
        if (!cells.read(isStartProvider) || cells.read(safeModeProvider))
            co_return;
        auto switching = setListening(!cells.read(suspendProvider));
        co_await std::move(switching);
    };
    auto queued = runningScheduler_.run(std::move(body));
    co_await std::move(queued);
}

void SetupAction::changeMode(Mode mode) {
    StateContainer &cells = container();
    if (!cells.read(availableModesProvider).contains(mode))
        return;
    cells.controller(patchClashConfigProvider)->update([mode](PatchClashConfig patch) {
        return patch.copyWith({.mode = mode});
    });
    if (mode == Mode::global)
        cells.controller(proxiesActionProvider)->updateCurrentGroupName(QStringLiteral("GLOBAL"));
}

QCoro::Task<void> SetupAction::pickMode(Mode mode, bool ask) {
    if (!container().read(availableModesProvider).contains(mode))
        co_return;
    const QString key = QStringLiteral("clash.mode");
    ManagedSettingsAction &managed = *container().controller(managedSettingsActionProvider);
    if (ask) {
        // The dialog can outlast the action, so the alive token is taken before it and awaited
        // before a member is touched again.
        const Alive alive = this->alive();
        QCoro::Task<bool> confirming = managed.confirmTakeOver(key);
        const bool confirmed = co_await confirming;
        co_await alive;
        if (!confirmed)
            co_return;
    } else {
        managed.takeOverIfLocked(key);
    }
    changeMode(mode);
    // Once the user picks a mode, the subscription's hold on the global mode
    // is forgotten.
    container().controller(profileHeadersActionProvider)->forgetTakenMode();
}

// ---- TUN --------------------------------------------------------------------------

bool SetupAction::changesPending() const {
    // Covers debounced changes that are still waiting. One already on the setup queue is not
    // covered, but the TUN query queues behind it there.
    return debouncer().isPending(kUpdateConfigTag) || debouncer().isPending(kDebouncedApplyTag);
}

// Accepts a reported failure only if nothing relevant changed while asking. Each round notes the
// TUN settings, the profile and the request count, then compares them after the answer: with a
// count of 7 before and 8 after, it asks again. It ends without a change once TUN is disabled, the
// core reports no failure or the action is disposed.
QCoro::Task<void> SetupAction::tunFailed() {
    StateContainer &cells = container();
    for (;;) {
        if (disposed_)
            co_return;
        const Tun tun = cells.read(patchClashConfigProvider).tun();
        const std::optional<qint64> profileId = cells.read(currentProfileIdProvider);
        const qint64 requests = setupRequests_;
        if (!tun.enable())
            co_return;
        if (changesPending()) {
            co_await QCoro::sleepFor(kTunPollInterval);
            continue;
        }
        auto asking = setupScheduler_.run([this] { return coreFacade().getTunFailed(); });
        const bool failed = co_await std::move(asking);
        if (!failed || disposed_)
            co_return;
        if (changesPending() || setupRequests_ != requests)
            continue;
        if (cells.read(patchClashConfigProvider).tun() == tun && cells.read(currentProfileIdProvider) == profileId)
            break;
    }
    // Reached only with a failure that belongs to the current settings. Besides disabling TUN, the
    // authorization is reset, so effectivePatchConfig keeps TUN off until it is authorized again.
    restartOwed_ = true;
    cells.controller(authorizedTunEnableProvider)->setValue(TunAuthorizationState::none);
    cells.controller(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        return patch.copyWith({.tun = patch.tun().copyWith({.enable = false})});
    });
    dialogs().showNotifier(currentAppLocalizations().tunStartFailed(), MessageLevel::error);
}

namespace {

// Started without being awaited, so it has to catch everything itself: no caller is left to
// receive an exception. Taking the task by value keeps it owned until it ends.
QCoro::Task<void> checkTunLogged(QCoro::Task<void> check) {
    try {
        co_await std::move(check);
    } catch (...) {
        commonPrint().log(QStringLiteral("TUN check failed: ") + compactError(std::current_exception()),
                          LogLevel::warning);
    }
}

// Can still be waiting after restartCoreAfterAuthorization has returned, so the container must
// outlive the wait. Only a thrown error resets the authorization; a false result does not.
QCoro::Task<void> reopenAuthorizationOnFailure(StateContainer *cells, core_async::Completer<bool> worker) {
    try {
        auto waiting = worker.result();
        co_await std::move(waiting);
    } catch (...) {
        cells->controller(authorizedTunEnableProvider)->setValue(TunAuthorizationState::none);
    }
}

} // namespace

void SetupAction::reconcileTun() {
    if (disposed_ || container().read(safeModeProvider))
        return;
    // Not awaited: tunFailed puts its query on the setup queue, and runUpdateConfig calls this
    // from a task on that same serial queue, so waiting here would wait for itself.
    if (container().read(patchClashConfigProvider).tun().enable())
        checkTunLogged(tunFailed());
}

QCoro::Task<bool> SetupAction::restartCoreAfterAuthorization() {
    restartOwed_ = false;
    StateContainer &cells = container();
    auto core = cells.controller(coreActionProvider);
    // When a relaunch is under way, this returns true without waiting for its outcome;
    // reopenAuthorizationOnFailure handles a later error.
    if (std::optional<core_async::Completer<bool>> worker = core->requestRelaunch()) {
        reopenAuthorizationOnFailure(&cells, *worker);
        co_return true;
    }
    std::exception_ptr failure;
    try {
        auto restarting = core->restartCore();
        const bool restarted = co_await std::move(restarting);
        co_return restarted;
    } catch (...) {
        failure = std::current_exception();
    }
    cells.controller(authorizedTunEnableProvider)->setValue(TunAuthorizationState::none);
    std::rethrow_exception(failure);
}

} // namespace veltrin
