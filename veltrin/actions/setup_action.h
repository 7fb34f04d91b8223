#pragma once

// Applying the active profile, hot settings, the running state and TUN.
//
// SetupAction turns the current profile into the configuration the core
// runs (the build: effective patch, the core's prepared base with a small
// overlay or a full merge, injected providers), hands it to the core one
// run at a time, skips a run whose digest equals what the core holds, sends
// the settings the core takes while running, switches the listener on and
// off, and notices a TUN adapter that failed to come up.
//
// Two serial queues order the work: the setup queue (setup runs, hot
// updates, TUN queries) and the running queue (listener start and stop,
// suspend syncs). A failing task fails only its own caller.

#include "veltrin/actions/action.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/core/async_support.h"
#include "veltrin/enum/enums.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/profiles/setup_state.h"
#include "veltrin/settings/network_settings.h"
#include "veltrin/settings/setup_payloads.h"
#include "veltrin/workers/config_counts.h"

#include <QDateTime>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// What one build yields: the core's prepared base with the overlay (none
// when the whole configuration was merged), the counts, the digest and the
// text (the overlay when there is a base).
struct SetupBuild {
    std::optional<SetupBase> base;
    ConfigCounts counts;
    QString md5;
    QString yaml;
};

// Provider definitions injected into a custom profile, keyed by name.
struct InjectedProviders {
    JsonMap proxies;
    JsonMap rules;
};

// The outcome of one setup run.
enum class SetupTaskResult { completed, failed, handoffToCoreRestart };

// One running-state request; the latest one wins and an older one skips its
// remaining steps.
struct RunRequest {
    bool running = false;
    bool initialize = false;
    bool resume = false;
    std::optional<QDateTime> previousStartTime;
    bool undoesFailedStart = false;
};

// The inputs of the configuration last applied; selections are not part
// of them.
struct AppliedInputs {
    SetupState setupState;
    PatchClashConfig patch;
    NetworkProps network;
    SetupParams params;
    bool operator==(const AppliedInputs &) const = default;
};

struct ApplyProfileOptions {
    // Apply even when the digest equals the applied one.
    bool force = false;
    // No loading indicator.
    bool silence = false;
    // Runs together with the core's setupConfig (the listener start).
    std::function<QCoro::Task<void>()> preloadInvoke;
};

class SetupAction : public Action {
public:
    using Authorizer = std::function<QCoro::Task<AuthorizeCode>()>;
    using Clock = std::function<QDateTime()>;

    static constexpr bool coreNeedsAuthorization = true;
    // The quiet period of a debounced apply follows the last run's duration
    // within these bounds.
    static constexpr std::chrono::milliseconds kMinApplyQuiet{2000};
    static constexpr std::chrono::milliseconds kMaxApplyQuiet{10000};
    static constexpr std::chrono::milliseconds kTunPollInterval{300};

    ~SetupAction() override;

    // ---- apply ------------------------------------------------------------
    // False when the run failed.
    QCoro::Task<bool> applyProfile(ApplyProfileOptions options = {});
    void applyProfileDebounce(bool force = false);
    void applyProfileRefreshingRules();
    void applyIfGlobalRulesUsed();
    QCoro::Task<void> autoApplyProfile();
    // Whether the configuration the core runs was built from the current
    // inputs.
    QCoro::Task<bool> inputsApplied();
    QCoro::Task<bool> fullSetup();
    QCoro::Task<void> initStatus();
    bool isChangingRun() const { return runningScheduler_.pendingCount() > 0; }
    // True when the run may go on, false when the core must restart.
    QCoro::Task<bool> requestAdmin(bool tunWanted);
    QCoro::Task<AuthorizeCode> authorizeCore();

    // ---- build ------------------------------------------------------------
    PatchClashConfig effectivePatchConfig(const PatchClashConfig &patch);
    QCoro::Task<SetupBuild> getProfile(PatchClashConfig patch, SetupState state);
    QCoro::Task<InjectedProviders> resolveInjectedProviders(SetupState state, QList<ProxyGroup> groups,
                                                            QList<Rule> rules);
    // The final text of a profile; the empty text after a failure (shown).
    QCoro::Task<QString> getProfileWithId(qint64 profileId);

    // ---- hot settings, running state, TUN ---------------------------------
    void updateConfigDebounce();
    QCoro::Task<void> updateConfig();
    QCoro::Task<bool> setRunning(bool running, bool initialize = false);
    QCoro::Task<bool> setCoreRunning(bool listen);
    void resetCoreTraffic();
    void syncSuspend();
    void changeMode(Mode mode);
    // The mode the user chose: when available, "clash.mode" is taken over
    // (after the dialog with `ask`; a refusal stops here, silently
    // otherwise), then changeMode, then the subscription's hold on the
    // global mode is forgotten.
    QCoro::Task<void> pickMode(Mode mode, bool ask = true);
    QCoro::Task<void> tunFailed();

    std::shared_ptr<const RunRequest> runRequest() const { return runRequest_; }
    std::optional<QDateTime> startTime() const { return startTime_; }
    qint64 setupRequests() const { return setupRequests_; }
    // Configurations the core accepted (a run that reached the core with
    // an empty answer); lets later work notice a newer apply.
    qint64 appliedRuns() const { return appliedRuns_; }
    std::chrono::milliseconds applyQuietPeriod() const;

    // The platform's authorisation of the helper service; the shell installs
    // it (tests install their own).
    void setAuthorizer(Authorizer authorizer) { authorizer_ = std::move(authorizer); }
    // Tests: shorter bounds for the debounce, another clock for run times.
    void setApplyQuietBoundsForTesting(std::chrono::milliseconds min, std::chrono::milliseconds max);
    void setClockForTesting(Clock clock) { clock_ = std::move(clock); }

protected:
    void setUp() override;

private:
    QCoro::Task<SetupTaskResult> runSetup(ApplyProfileOptions options);
    QCoro::Task<SetupTaskResult> setupConfig(ApplyProfileOptions options, std::function<QCoro::Task<void>()> refresh);
    QCoro::Task<void> afterApplyRefresh();
    SetupParams setupParams();
    QCoro::Task<std::optional<Profile>> recoverMissingProfile();

    QCoro::Task<bool> run(bool running, bool initialize, bool resume, bool undoesFailedStart);
    QCoro::Task<bool> start(std::shared_ptr<const RunRequest> request);
    QCoro::Task<bool> stop(std::shared_ptr<const RunRequest> request);
    QCoro::Task<void> startCoreRunning(std::shared_ptr<const RunRequest> request);
    QCoro::Task<bool> setCoreRunningFor(std::shared_ptr<const RunRequest> request);
    QCoro::Task<bool> setListening(bool listen);
    void rollbackRunning(const std::shared_ptr<const RunRequest> &request);
    void setLocalRunning(bool running);
    void updateRunTime();
    void syncRuntimeTicker();
    void refreshRunningState();
    void clearTraffic();
    void reconcileTun();
    QCoro::Task<bool> restartCoreAfterAuthorization();
    QCoro::Task<void> runUpdateConfig();
    QCoro::Task<void> runDebouncedApply();
    QCoro::Task<void> runSuspendSync();
    bool changesPending() const;
    QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }

    SerialTaskScheduler setupScheduler_;
    SerialTaskScheduler runningScheduler_;
    std::chrono::milliseconds lastSetupDuration_{0};
    bool pendingForce_ = false;
    qint64 setupRequests_ = 0;
    qint64 appliedRuns_ = 0;
    std::optional<qint64> refreshRulesProfileId_;
    std::optional<AppliedInputs> appliedInputs_;
    bool restartOwed_ = false;
    bool fullSetupPending_ = false;
    bool disposed_ = false;
    // Completed when the Init cell turns true.
    std::optional<core_async::Completer<bool>> initCompleter_;

    std::shared_ptr<const RunRequest> runRequest_;
    std::optional<QDateTime> startTime_;
    QTimer *runtimeTicker_ = nullptr;

    Authorizer authorizer_;
    Clock clock_;
    std::chrono::milliseconds minQuiet_ = kMinApplyQuiet;
    std::chrono::milliseconds maxQuiet_ = kMaxApplyQuiet;
};

extern const NotifierCell<SetupAction> setupActionProvider;

} // namespace veltrin
