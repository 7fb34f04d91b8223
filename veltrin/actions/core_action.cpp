/*
 * Brings the core up and keeps its status, run state and crash recovery consistent while several
 * callers ask at once. Restarts go through one worker coroutine: restartCore and the crash loop
 * either start it or wait on the Completer held in worker_. The worker relaunches the core,
 * applies the lifecycle result through initCore, then lets restoreRunning bring back the run state
 * through the setup action. Crashes feed a single loop through pendingCrash_, which stops retrying
 * at kCrashLimit. Members can change at a co_await, so a value read before one may be stale after
 * it.
 */
#include "veltrin/actions/core_action.h"

#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/common/logger.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/system_cells.h"

namespace veltrin {

void CoreAction::setStatus(CoreStatus status) { container().controller(coreStatusProvider)->setValue(status); }

QCoro::Task<CoreLifecycleResult> CoreAction::startLifecycle() {
    auto starting = coreFacade().start().result();
    co_return co_await starting;
}

QCoro::Task<bool> CoreAction::startCore() {
    // The counter is raised when a restart worker starts, so a different value after the awaits
    // shows that a restart began in between.
    const qint64 generation = workerGeneration_;
    setStatus(CoreStatus::connecting);
    std::exception_ptr failure;
    try {
        auto starting = startLifecycle();
        const CoreLifecycleResult result = co_await starting;
        auto applying = applyLifecycleResult(result);
        co_await applying;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    // Setting disconnected here would overwrite the status the newer worker reports, and would
    // announce a failure its restart may already have mended.
    if (generation != workerGeneration_)
        co_return false; // a restart has taken over
    setStatus(CoreStatus::disconnected);
    dialogs().showNotifier(GlobalState::failureMessage(failure), MessageLevel::error);
    co_return false;
}

// Shared by the first start and the restart worker. A superseded result leaves status and core
// alone, and its false makes the worker stop; otherwise connected is set before initCore, so
// listeners see it while initialisation is still going on.
QCoro::Task<bool> CoreAction::applyLifecycleResult(CoreLifecycleResult result) {
    if (result.outcome == CoreLifecycleOutcome::superseded)
        co_return false;
    setStatus(CoreStatus::connected);
    auto preparing = initCore();
    co_await preparing;
    co_return true;
}

// A core that already reports itself initialised is only brought up to date, groups first and then
// providers; otherwise init runs with the app version. A false from init is logged and does not
// stop the later steps, while an exception from a step before the version query reaches the
// caller.
QCoro::Task<void> CoreAction::initCore() {
    StateContainer &cells = container();
    CoreController &core = coreFacade();
    auto asking = core.isInit();
    if (co_await asking) {
        auto groups = cells.controller(proxiesActionProvider)->updateGroups();
        co_await groups;
        auto syncing =
            cells.controller(providersProvider)->syncProviders([this] { return coreFacade().getExternalProviders(); });
        co_await syncing;
    } else {
        auto initialising = core.init(cells.read(versionProvider));
        const bool ok = co_await initialising;
        commonPrint().log(QStringLiteral("init result: ") + (ok ? QStringLiteral("true") : QStringLiteral("false")),
                          LogLevel::info);
    }
    core.setHostActive(cells.read(appVisibleProvider));
    try {
        auto versioning = core.getCoreVersion();
        globalState().coreVersion = co_await versioning;
    } catch (...) {
        // The user agent keeps the default core version.
    }
}

// The count goes up even for a call that joins a running worker, because the worker compares it to
// decide whether to restore once more. The `running` of a joining call is not passed on: the
// worker keeps the value it was started with.
QCoro::Task<bool> CoreAction::restartCore(std::optional<bool> running) {
    ++restartRequests_;
    if (!worker_) {
        ++workerGeneration_;
        worker_ = startWorker(running);
    }
    // Copied out of the member because the worker resets worker_ before it completes.
    const core_async::Completer<bool> worker = *worker_;
    auto waiting = worker.result();
    co_return co_await waiting;
}

// Only raises a flag. The worker lets the restart or restore under way finish, then goes round its
// loop again under the same Completer.
std::optional<core_async::Completer<bool>> CoreAction::requestRelaunch() {
    if (!worker_)
        return std::nullopt;
    relaunchRequested_ = true;
    return worker_;
}

// worker_ is set before the coroutine is called because a QCoro task runs at once up to its first
// suspension, and code reached in that stretch must already find a worker.
core_async::Completer<bool> CoreAction::startWorker(std::optional<bool> running) {
    core_async::Completer<bool> done;
    worker_ = done;
    runRestartWorker(done, running);
    return done;
}

// The outcome travels through `done`, since the task itself is not awaited: an exception becomes
// done.fail. On each way out worker_ is reset before `done` finishes, so a waiter that resumes and
// asks again gets a new worker, not the finished one.
QCoro::Task<void> CoreAction::runRestartWorker(core_async::Completer<bool> done, std::optional<bool> running) {
    StateContainer &cells = container();
    std::exception_ptr failure;
    try {
        std::shared_ptr<SetupAction> setup = cells.controller(setupActionProvider);
        // Fixed before the core goes down, so a start state that changes during the restart does
        // not alter what a call without `running` brings back.
        const bool wish = running.value_or(cells.read(isStartProvider));
        setStatus(CoreStatus::connecting);
        // Compared by pointer in restoreRunning: a different object there means the run request
        // changed during the restart.
        const std::shared_ptr<const RunRequest> snapshot = setup->runRequest();
        bool result = true;
        for (;;) {
            // Cleared before the restart begins, so a request that arrives while it is awaited
            // survives to the checks below.
            relaunchRequested_ = false;
            setStatus(CoreStatus::connecting);
            auto restarting = coreFacade().restart().result();
            const CoreLifecycleResult lifecycle = co_await restarting;
            auto applying = applyLifecycleResult(lifecycle);
            if (!co_await applying) {
                relaunchRequested_ = false;
                worker_.reset();
                done.complete(false);
                co_return;
            }
            qint64 handled = 0;
            // Restores until no request arrived during the last round. With the count at 3, taken
            // is 3; a call during the await makes it 4, and 3 < 4 gives one more round without
            // relaunching the core. A pending relaunch ends the rounds early, as the next launch
            // restores anyway.
            while (handled < restartRequests_ && !relaunchRequested_) {
                const qint64 taken = restartRequests_;
                auto restoring = restoreRunning(setup, snapshot, running, wish);
                result = co_await restoring;
                handled = taken;
            }
            if (!relaunchRequested_)
                break;
        }
        relaunchRequested_ = false;
        worker_.reset();
        done.complete(result);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    setStatus(CoreStatus::disconnected);
    relaunchRequested_ = false;
    worker_.reset();
    done.fail(failure);
}

// Decides by priority: a run request that changed since the snapshot, then an explicit `running`,
// then `wish`. A changed request that is now null leaves `desired` empty, which counts as not
// running. In that case an active run is stopped and the profile is still applied by force.
QCoro::Task<bool> CoreAction::restoreRunning(std::shared_ptr<SetupAction> setup,
                                             std::shared_ptr<const RunRequest> snapshot, std::optional<bool> running,
                                             bool wish) {
    StateContainer &cells = container();
    const std::shared_ptr<const RunRequest> current = setup->runRequest();
    std::optional<bool> desired;
    if (current != snapshot) {
        if (current)
            desired = current->running || current->undoesFailedStart;
    } else if (!running) {
        if (wish) {
            auto starting = setup->setRunning(true, true);
            co_return co_await starting;
        }
        // `wish` is false, but a start may have happened during the restart, so the live value
        // decides.
        desired = cells.read(isStartProvider);
    } else {
        desired = running;
    }
    if (desired == true) {
        auto starting = setup->setRunning(true, true);
        co_return co_await starting;
    }
    if (cells.read(isStartProvider)) {
        auto stop = [setup]() { return setup->setRunning(false); };
        auto stopping = globalState().safeRun(stop);
        co_await stopping;
    }
    auto applying = setup->applyProfile({.force = true});
    co_return co_await applying;
}

// Weighs the same two flags as restoreRunning: running false with undoesFailedStart true still
// gives true. Without a request, nullopt lets the worker fall back on isStartProvider.
std::optional<bool> CoreAction::wishOfRunRequest() {
    const std::shared_ptr<const RunRequest> request = container().controller(setupActionProvider)->runRequest();
    if (!request)
        return std::nullopt;
    return request->running || request->undoesFailedStart;
}

// A call that finds the loop active only updates the count and pendingCrash_ and returns; the
// active loop takes it up. If several arrive before it looks, the last message is kept.
QCoro::Task<void> CoreAction::restartAfterCrash(QString message) {
    // A crash during a crash restart counts whatever the time. Otherwise, with a 5 s window, a
    // crash 3 s after the last restart raises the count by one, and one exactly 5 s after sets it
    // back to 0.
    const bool consecutive =
        restarting_ ||
        (lastRestartAt_ && lastRestartAt_->msecsTo(currentTime()) <
                               std::chrono::duration_cast<std::chrono::milliseconds>(kCrashWindow).count());
    consecutiveCrashes_ = consecutive ? consecutiveCrashes_ + 1 : 0;
    pendingCrash_ = message;
    if (crashLoopActive_)
        co_return;
    crashLoopActive_ = true;
    std::exception_ptr unexpected;
    try {
        while (pendingCrash_) {
            const QString crash = *pendingCrash_;
            pendingCrash_.reset();
            if (consecutiveCrashes_ >= kCrashLimit) {
                commonPrint().log(QStringLiteral("%1 restarts in a row did not keep the Core up for %2s, leaving it "
                                                 "down: ")
                                          .arg(kCrashLimit)
                                          .arg(kCrashWindow.count()) +
                                      crash,
                                  LogLevel::error);
                crashLoopActive_ = false;
                co_return;
            }
            commonPrint().log(QStringLiteral("Core is down, restarting it: ") + crash, LogLevel::warning);
            // A worker already under way is waited for, but its success does not replace the crash
            // restart.
            if (worker_) {
                const core_async::Completer<bool> running = *worker_;
                try {
                    auto waiting = running.result();
                    co_await waiting;
                } catch (...) {
                    // Its caller hears of it; the crash restart follows.
                }
            }
            const std::optional<bool> wish = wishOfRunRequest();
            restarting_ = true;
            ++restartRequests_;
            // Another caller may have started a worker during the wait above; it is joined then,
            // and the raised count makes it restore once more.
            if (!worker_) {
                ++workerGeneration_;
                startWorker(wish);
            }
            const core_async::Completer<bool> worker = *worker_;
            std::exception_ptr failure;
            try {
                auto waiting = worker.result();
                co_await waiting;
                // The crash window runs from the end of the restart, not from its beginning.
                lastRestartAt_ = currentTime();
            } catch (...) {
                failure = std::current_exception();
            }
            // Rethrown to look at its type: a closed core ends the loop. Another failure counts as
            // a crash itself, unless one reported meanwhile was already counted. With a limit of
            // 2, a first crash at count 0 whose restarts keep failing goes to 1, then 2, and gives
            // up after two attempts.
            if (failure) {
                bool closed = false;
                try {
                    std::rethrow_exception(failure);
                } catch (const DesktopCoreFailure &lifecycle) {
                    closed = lifecycle.phase == DesktopCorePhase::closed;
                } catch (...) {
                }
                if (closed) {
                    restarting_ = false;
                    crashLoopActive_ = false;
                    co_return;
                }
                if (!pendingCrash_) {
                    ++consecutiveCrashes_;
                    pendingCrash_ = compactError(failure);
                }
            }
            restarting_ = false;
        }
    } catch (...) {
        unexpected = std::current_exception();
    }
    crashLoopActive_ = false;
    if (unexpected)
        std::rethrow_exception(unexpected);
}

QCoro::Task<void> CoreAction::clearDnsCacheOnNetworkChange() {
    if (container().read(coreStatusProvider) != CoreStatus::connected)
        co_return;
    try {
        auto clearing = coreFacade().clearDnsCache();
        co_await clearing;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("clearDnsCache error: ") + compactError(error), coreFailureLogLevel(error));
    }
}

QCoro::Task<void> CoreAction::restartCoreAsking(QString question) {
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking = dialogs().showMessage(question, texts.tip(), texts.confirm(), texts.cancel());
    // Taken before the wait because the action may have ended when the dialog closes; it is
    // checked before restartCore touches a member.
    const Alive alive = this->alive();
    const bool confirmed = co_await asking;
    if (!confirmed || !alive)
        co_return;
    try {
        QCoro::Task<bool> restarting = restartCore();
        co_await restarting;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        commonPrint().log(QStringLiteral("core restart failed: ") + compactError(failure), LogLevel::warning);
        dialogs().showNotifier(GlobalState::failureMessage(failure), MessageLevel::error);
    }
}

} // namespace veltrin
