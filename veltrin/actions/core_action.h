#pragma once

// Starting, restarting and recovering the core.
//
// CoreAction starts the core at start-up, restarts it on request (one
// restart worker at a time; requests that arrive meanwhile join it),
// restores the running state afterwards through the setup action, restarts
// it after a crash and gives up when restarts do not keep it up, and
// clears the core's DNS cache when the network changes.

#include "veltrin/actions/action.h"
#include "veltrin/core/async_support.h"
#include "veltrin/core/core_lifecycle.h"
#include "veltrin/enum/enums.h"

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class SetupAction;
struct RunRequest;

class CoreAction : public Action {
public:
    using Clock = std::function<QDateTime()>;

    // Crash restarts in a row that give up, and the window in which a crash
    // after a restart counts as one more in the row.
    static constexpr int kCrashLimit = 2;
    static constexpr std::chrono::seconds kCrashWindow{5};
    static constexpr bool coreIsEmbedded = false;

    // False when the core could not be started (the user was told).
    QCoro::Task<bool> startCore();
    QCoro::Task<CoreLifecycleResult> startLifecycle();
    QCoro::Task<void> initCore();
    // True when the core came back and the running state was restored.
    QCoro::Task<bool> restartCore(std::optional<bool> running = std::nullopt);
    // The running worker (its outcome), asked to restart the core once more;
    // none when no worker runs.
    std::optional<core_async::Completer<bool>> requestRelaunch();
    // Asks `question` ("Tip", confirm or cancel), then restarts the core; a
    // failed restart is logged and shown as an error notification with its
    // text in the user's language.
    QCoro::Task<void> restartCoreAsking(QString question);
    QCoro::Task<void> restartAfterCrash(QString message);
    QCoro::Task<void> clearDnsCacheOnNetworkChange();

    QDateTime currentTime() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }
    void setClockForTesting(Clock clock) { clock_ = std::move(clock); }

    bool restartRunning() const { return worker_.has_value(); }
    int consecutiveCrashes() const { return consecutiveCrashes_; }

private:
    QCoro::Task<bool> applyLifecycleResult(CoreLifecycleResult result);
    core_async::Completer<bool> startWorker(std::optional<bool> running);
    QCoro::Task<void> runRestartWorker(core_async::Completer<bool> done, std::optional<bool> running);
    QCoro::Task<bool> restoreRunning(std::shared_ptr<SetupAction> setup, std::shared_ptr<const RunRequest> snapshot,
                                     std::optional<bool> running, bool wish);
    std::optional<bool> wishOfRunRequest();
    void setStatus(CoreStatus status);

    qint64 restartRequests_ = 0;
    // The running worker's outcome, awaited by every caller that joins it.
    std::optional<core_async::Completer<bool>> worker_;
    qint64 workerGeneration_ = 0;
    bool relaunchRequested_ = false;
    int consecutiveCrashes_ = 0;
    std::optional<QDateTime> lastRestartAt_;
    bool restarting_ = false;
    std::optional<QString> pendingCrash_;
    bool crashLoopActive_ = false;
    Clock clock_;
};

extern const NotifierCell<CoreAction> coreActionProvider;

} // namespace veltrin
