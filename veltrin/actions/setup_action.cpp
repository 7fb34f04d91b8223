// The setup action's apply path: requests, the debounce, one setup run,
// the skip of an unchanged digest, the hand-over to the core and the TUN
// authorisation taken at the start of a run.

#include "veltrin/actions/setup_action.h"

#include "veltrin/actions/core_action.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/setup_neighbours.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/preferences.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/desktop/system_services.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/selection_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/setup_cells.h"

#include <QElapsedTimer>
#include <algorithm>

namespace veltrin {

namespace {

// All debounced applies share this tag, so a burst of requests falls together in the debouncer.
const TaskTag kApplyProfileTag{QStringLiteral("applyProfile")};

void showSetupError(const QString &text) { dialogs().showNotifier(text, MessageLevel::error); }

} // namespace

SetupAction::~SetupAction() = default;

void SetupAction::setUp() {
    StateContainer &cells = container();
    // The ticker follows the window's visibility and the tray title.
    ref().listen(appVisibleProvider, [this](const std::optional<bool> &, const bool &) { syncRuntimeTicker(); });
    ref().listen(appSettingProvider.select([](const AppSettingProps &p) { return p.showTrayTitle(); }),
                 [this](const std::optional<bool> &, const bool &) { syncRuntimeTicker(); });
    // Once the application is initialised, waiters on the completer are released and a full setup
    // requested too early is made up for.
    ref().listen(initProvider, [this](const std::optional<bool> &, const bool &init) {
        if (!init)
            return;
        // Dropped after completing, so a later change to true does not complete it twice.
        if (initCompleter_) {
            initCompleter_->complete(true);
            initCompleter_.reset();
        }
        if (fullSetupPending_) {
            // Cleared before the call, because fullSetup sets the flag again if it finds the
            // application uninitialised. Its task is not awaited; it logs a failed apply itself.
            fullSetupPending_ = false;
            fullSetup();
        }
    });
    ref().onDispose([this] {
        disposed_ = true;
        if (runtimeTicker_) {
            runtimeTicker_->stop();
            // deleteLater leaves the timer object alive until control is back in the event loop,
            // in case disposal was reached from its own signal.
            runtimeTicker_->deleteLater();
            runtimeTicker_ = nullptr;
        }
    });
    (void)cells;
}

// Slow setups space out the debounced ones. With bounds of 100 and 1000 ms, for example, a last
// run of 300 ms gives 300, one of 20 ms gives 100 and one of 5000 ms gives 1000.
std::chrono::milliseconds SetupAction::applyQuietPeriod() const {
    return std::clamp(lastSetupDuration_, minQuiet_, maxQuiet_);
}

// min must not exceed max, since std::clamp is undefined for reversed bounds.
void SetupAction::setApplyQuietBoundsForTesting(std::chrono::milliseconds min, std::chrono::milliseconds max) {
    minQuiet_ = min;
    maxQuiet_ = max;
}

// ---- requests -----------------------------------------------------------------

QCoro::Task<bool> SetupAction::applyProfile(ApplyProfileOptions options) {
    auto running = runSetup(std::move(options));
    const SetupTaskResult result = co_await std::move(running);
    // A run skipped because its digest was unchanged counts as success, and so does one that ended
    // in a successful core restart.
    co_return result != SetupTaskResult::failed;
}

void SetupAction::applyProfileDebounce(bool force) {
    ++setupRequests_;
    // The flag sticks until the debounced run starts: a forced request followed by a plain one in
    // the same quiet period still gives a forced run.
    if (force)
        pendingForce_ = true;
    // The debouncer drops its function once started: the work is a member
    // coroutine, so nothing it needs lives in that function.
    debouncer().call(kApplyProfileTag, whileAlive(this, &SetupAction::runDebouncedApply), applyQuietPeriod());
}

QCoro::Task<void> SetupAction::runDebouncedApply() {
    // Taken and cleared before the apply is awaited, so a forced request arriving during this run
    // counts for the next one.
    const bool forced = pendingForce_;
    pendingForce_ = false;
    auto applying = applyProfile({.force = forced, .silence = true});
    co_await std::move(applying);
}

void SetupAction::applyProfileRefreshingRules() {
    // Marks the profile that is current now; runSetup refreshes the rule providers after a
    // completed run, provided this profile is still the current one.
    refreshRulesProfileId_ = container().read(currentProfileIdProvider);
    applyProfileDebounce(false);
}

// Custom profiles and those with another extend type are left alone, which spares them a needless
// run.
void SetupAction::applyIfGlobalRulesUsed() {
    const std::optional<Profile> current = container().read(currentProfileProvider);
    if (current && current->type() != ProfileType::custom &&
        container().read(extendTypeProvider(current->id())) == ExtendType::standard)
        applyProfileDebounce(false);
}

QCoro::Task<void> SetupAction::autoApplyProfile() {
    // Shared with the frame callback, so the completer exists for as long as either side needs it.
    auto frame = std::make_shared<core_async::Completer<bool>>();
    runAfterFrame([frame] { frame->complete(true); });
    co_await frame->waitFor(core_async::kForever);
    auto checking = inputsApplied();
    if (co_await std::move(checking))
        co_return;
    auto applying = applyProfile();
    co_await std::move(applying);
}

// Compares what a run would use now with what the last successful one used, without building the
// configuration. A false answer costs no more than a run, so doubtful cases answer false.
QCoro::Task<bool> SetupAction::inputsApplied() {
    if (!appliedInputs_)
        co_return false;
    StateContainer &cells = container();
    std::optional<SetupState> state;
    try {
        auto reading = cells.future(setupStateProvider(cells.read(currentProfileIdProvider)));
        state = co_await std::move(reading);
    } catch (...) {
        // An unreadable state counts as not applied; the run that follows reads it again and meets
        // the error itself.
        co_return false;
    }
    // Tested again because a setup run may have reset the record during the await, and it is
    // dereferenced below.
    if (!appliedInputs_)
        co_return false;
    // The picks and the base are blanked as they are in the stored record; otherwise a mere change
    // of a selected proxy would look like a changed input.
    SetupParams params = setupParams().copyWith({.selectedMap = SelectedMap{}, .base = std::nullopt});
    const AppliedInputs now{*state, effectivePatchConfig(cells.read(patchClashConfigProvider)),
                            cells.read(networkSettingProvider), params};
    co_return *appliedInputs_ == now;
}

// Before initialisation the request is noted and answered with true, although nothing has run yet;
// the listener in setUp carries it out later.
QCoro::Task<bool> SetupAction::fullSetup() {
    StateContainer &cells = container();
    if (!cells.read(initProvider)) {
        fullSetupPending_ = true;
        co_return true;
    }
    // Tests are cancelled before their results are cleared, so that running ones do not fill the
    // emptied map again.
    cells.controller(proxiesActionProvider)->cancelDelayTests();
    cells.controller(delayDataSourceProvider)->setValue(DelayMap{});
    // QCoro tasks start when they are created, so the apply is already under way when the runtime
    // state is reset, and it is awaited after that.
    auto applying = applyProfile({.force = true});
    resetRuntimeForFullSetup(cells);
    try {
        const bool ok = co_await std::move(applying);
        co_return ok;
    } catch (...) {
        commonPrint().log(QStringLiteral("fullSetup ===> ") + compactError(std::current_exception()), LogLevel::info);
    }
    co_return false;
}

// Acts only when preStart is set. With autoRun on, the start through setRunning takes the place of
// the forced apply at the end.
QCoro::Task<void> SetupAction::initStatus() {
    if (!globalState().preStart)
        co_return;
    const auto noted = runRequest_;
    // No core service outlives the application on this platform: there is
    // never a start time to resume from, so the stored digest stays unread.
    const std::optional<QDateTime> serviceStartTime;
    if (runRequest_ == noted) {
        startTime_ = serviceStartTime;
        if (container().read(appSettingProvider).autoRun()) {
            auto starting = setRunning(true, true);
            co_await std::move(starting);
            co_return;
        }
    }
    auto applying = [this]() { return applyProfile({.force = true}); };
    auto running = globalState().safeRun(applying);
    co_await std::move(running);
}

// ---- one run --------------------------------------------------------------------

QCoro::Task<SetupTaskResult> SetupAction::runSetup(ApplyProfileOptions options) {
    ++setupRequests_;
    auto body = [this, options]() -> QCoro::Task<SetupTaskResult> {
        // Read when the queued body runs, not when the run is requested. If profile 5 was marked
        // and 7 is current by now, the mark is dropped and no rule providers are refreshed.
        const std::optional<qint64> marked = refreshRulesProfileId_;
        const bool refreshesRules = marked && marked == container().read(currentProfileIdProvider);
        if (!refreshesRules)
            refreshRulesProfileId_.reset();
        auto refresh = [this]() { return afterApplyRefresh(); };
        auto configuring = setupConfig(options, refresh);
        const SetupTaskResult result = co_await std::move(configuring);
        // The mark outlives a failed run, so the next completed one still refreshes. It is
        // compared again because a new request may have marked another profile during the await.
        if (refreshesRules && result == SetupTaskResult::completed && refreshRulesProfileId_ == marked) {
            refreshRulesProfileId_.reset();
            container().controller(proxiesActionProvider)->refreshRuleProviders();
        }
        co_return result;
    };
    auto queued = setupScheduler_.run(std::move(body));
    const SetupTaskResult result = co_await std::move(queued);
    // The restart happens after the scheduler has finished the body, not inside it, and its
    // outcome becomes the result of the run.
    if (result == SetupTaskResult::handoffToCoreRestart) {
        auto restarting = restartCoreAfterAuthorization();
        const bool restarted = co_await std::move(restarting);
        co_return restarted ? SetupTaskResult::completed : SetupTaskResult::failed;
    }
    if (result == SetupTaskResult::completed)
        reconcileTun();
    co_return result;
}

// Passed to setupConfig as its refresh step, which runs after the core accepted a configuration
// and also after it refused one.
QCoro::Task<void> SetupAction::afterApplyRefresh() {
    StateContainer &cells = container();
    auto groups = cells.controller(proxiesActionProvider)->updateGroups();
    co_await std::move(groups);
    auto syncing =
        cells.controller(providersProvider)->syncProviders([this] { return coreFacade().getExternalProviders(); });
    co_await std::move(syncing);
}

// The base stays unset here; setupConfig adds the one from its build, while inputsApplied has no
// use for it.
SetupParams SetupAction::setupParams() {
    StateContainer &cells = container();
    const AppSettingProps app = cells.read(appSettingProvider);
    return SetupParams({.selectedMap = cells.read(selectedMapProvider),
                        .testUrl = app.testUrl(),
                        .skipCertVerify = !app.checkCertificate()});
}

// Called when no current profile was found. Without a stored id or without profiles there is
// nothing to fall back to. With a stored id of 9 and profiles 4 and 6, it selects 4 and stores
// that id, so that later reads agree.
QCoro::Task<std::optional<Profile>> SetupAction::recoverMissingProfile() {
    StateContainer &cells = container();
    const std::optional<qint64> stored = cells.read(currentProfileIdProvider);
    const QList<Profile> profiles = cells.read(profilesProvider);
    if (!stored || profiles.isEmpty())
        co_return std::nullopt;
    const Profile first = profiles.first();
    commonPrint().log(QStringLiteral("profile %1 is missing, falling back to %2").arg(*stored).arg(first.id()),
                      LogLevel::warning);
    cells.controller(currentProfileIdProvider)->setValue(first.id());
    co_return first;
}

// One complete run: find the profile, settle the TUN authorisation, build, compare the digest,
// hand over to the core, refresh. A handoff result means that nothing was built or applied and
// that the caller must restart the core.
QCoro::Task<SetupTaskResult> SetupAction::setupConfig(ApplyProfileOptions options,
                                                      std::function<QCoro::Task<void>()> refresh) {
    StateContainer &cells = container();
    GlobalState &global = globalState();

    std::optional<Profile> profile = cells.read(currentProfileProvider);
    if (!profile) {
        auto recovering = recoverMissingProfile();
        profile = co_await std::move(recovering);
    }
    if (profile) {
        auto checking = profile->isMissingFile();
        if (co_await std::move(checking)) {
            const qint64 id = profile->id();
            auto fetching = [id]() { return fetchMissingProfileFile(id); };
            auto fetched = global.safeRun(fetching);
            co_await std::move(fetched);
            // Read again because the fetch may have changed the row, or the current profile may be
            // another one by now.
            profile = cells.read(currentProfileProvider);
        }
    }
    commonPrint().log(QStringLiteral("setup ===> ") + (profile ? profile->realLabel() : QStringLiteral("null")),
                      LogLevel::info);

    const PatchClashConfig patch = cells.read(patchClashConfigProvider);
    auto asking = requestAdmin(patch.tun().enable());
    if (!co_await std::move(asking))
        co_return SetupTaskResult::handoffToCoreRestart;

    // Started after the download of a missing file and the authorisation prompt, so time spent
    // waiting for the user does not lengthen the quiet period.
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Both settings are captured before the build. If one changes while it runs, the record keeps
    // the older value and inputsApplied notices the difference.
    const PatchClashConfig effective = effectivePatchConfig(patch);
    const NetworkProps network = cells.read(networkSettingProvider);

    std::optional<SetupState> state;
    const std::optional<qint64> profileId = profile ? std::optional<qint64>(profile->id()) : std::nullopt;
    // Leaves the state it read in the outer variable, since the applied inputs need it later.
    // Capturing by reference works because this frame awaits the task to its end.
    auto building = [this, &cells, &state, profileId, effective]() -> QCoro::Task<SetupBuild> {
        auto reading = cells.future(setupStateProvider(profileId));
        state = co_await std::move(reading);
        auto making = getProfile(effective, *state);
        co_return co_await std::move(making);
    };
    auto built = global.safeRun(building, {.title = QStringLiteral("build profile")});
    const std::optional<SetupBuild> build = co_await std::move(built);

    SetupParams params = setupParams().copyWith({.base = build ? build->base : std::nullopt});
    std::optional<AppliedInputs> inputs;
    if (state && build)
        inputs = AppliedInputs{*state, effective, network,
                               params.copyWith({.selectedMap = SelectedMap{}, .base = std::nullopt})};
    const QString yaml = build ? build->yaml : QString();
    const QString md5 = build ? build->md5 : QString();

    // Different inputs can yield the same digest, so the recorded inputs and counts are renewed
    // even though the core is not called. The preload step still runs, as the caller relies on it
    // whether or not the configuration changed.
    if (build && global.appliedMd5 == md5 && !options.force) {
        appliedInputs_ = inputs;
        global.appliedCounts = build->counts;
        if (options.preloadInvoke) {
            auto preloading = options.preloadInvoke();
            co_await std::move(preloading);
        }
        co_return SetupTaskResult::completed;
    }

    // Forgotten before the hand-over: if the core refuses or the run breaks off, no old digest is
    // left that could make the next run skip itself.
    appliedInputs_.reset();
    global.appliedMd5.reset();
    global.appliedCounts.reset();

    std::exception_ptr kept;
    auto applySteps = [&, this]() -> QCoro::Task<void> {
        try {
            // Without a base in the parameters the configuration goes through the file, which must
            // be completely written before the core is called.
            if (!params.base()) {
                const QString path = appPath().configFilePath();
                auto writing = writeAsStringAtomically(path, yaml);
                co_await std::move(writing);
            }
            if (profile)
                appPath().ensureProviderDirs(profile->id());
            auto applying = coreFacade().setupConfig(params, options.preloadInvoke);
            const QString answer = co_await std::move(applying);
            // An empty answer is the core's acceptance; any other text is its error message.
            if (answer.isEmpty()) {
                global.appliedMd5 = md5;
                global.appliedCounts = build ? build->counts : ConfigCounts{};
                appliedInputs_ = inputs;
                ++appliedRuns_;
                // Picks made while the core was being set up are missing from the map it received,
                // so they are sent again, unless the user has moved to another profile meanwhile.
                if (profile && std::optional<qint64>(profile->id()) == cells.read(currentProfileIdProvider)) {
                    auto resending = cells.controller(proxiesActionProvider)->resendPicksSince(params.selectedMap());
                    co_await std::move(resending);
                }
                auto refreshing = refresh();
                co_await std::move(refreshing);
                co_return;
            }
            global.appliedCounts = ConfigCounts{};
            // Run through safeRun so that a failing refresh does not hide the core's own message,
            // which is thrown next.
            auto refreshing = global.safeRun(refresh);
            co_await std::move(refreshing);
            throw MessageException(answer);
        } catch (...) {
            // loadingRun reports a failure merely as false, so a caller with a preload step gets
            // the exception itself, rethrown once the duration is recorded.
            if (options.preloadInvoke)
                kept = std::current_exception();
            throw;
        }
    };
    const std::optional<LoadingTag> tag =
        options.silence ? std::nullopt : std::optional<LoadingTag>(LoadingTag::proxies);
    auto loading = global.loadingRun(applySteps, tag, {.silence = true});
    const bool applied = co_await std::move(loading);
    // Failed runs are measured too; one skipped for an unchanged digest returns earlier and leaves
    // the last duration as it was.
    lastSetupDuration_ = std::chrono::milliseconds(stopwatch.elapsed());
    if (kept)
        std::rethrow_exception(kept);
    // A run without a build counts as failed even when the apply steps went through.
    co_return applied &&build.has_value() ? SetupTaskResult::completed : SetupTaskResult::failed;
}

// ---- TUN authorisation ------------------------------------------------------------

QCoro::Task<AuthorizeCode> SetupAction::authorizeCore() {
    // When set, this function stands in for the system's own authorisation.
    if (authorizer_) {
        auto asking = authorizer_();
        co_return co_await std::move(asking);
    }
    auto asking = systemPlatform().authorizeCore();
    co_return co_await std::move(asking);
}

// Returns true when the run may go on and false when the core has to be restarted first. The
// question is put only when TUN is wanted, safe mode is off and no earlier answer or open prompt
// exists.
QCoro::Task<bool> SetupAction::requestAdmin(bool tunWanted) {
    StateContainer &cells = container();
    if (!tunWanted || cells.read(safeModeProvider))
        co_return true;
    auto authorized = cells.controller(authorizedTunEnableProvider);
    if (authorized->value() != TunAuthorizationState::none)
        co_return true;
    // Set before the await, so an overlapping request sees a state other than none and does not
    // open a second prompt.
    authorized->setValue(TunAuthorizationState::unauthorized);
    auto asking = authorizeCore();
    const AuthorizeCode code = co_await std::move(asking);
    if (code == AuthorizeCode::error) {
        // Back to none, so switching TUN on again asks anew. TUN is turned off in the settings,
        // and the run goes on instead of failing.
        authorized->setValue(TunAuthorizationState::none);
        cells.controller(patchClashConfigProvider)->update([](PatchClashConfig patch) {
            return patch.copyWith({.tun = patch.tun().copyWith({.enable = false})});
        });
        showSetupError(currentAppLocalizations().tunAuthorizationFailed());
        co_return true;
    }
    authorized->setValue(TunAuthorizationState::authorized);
    // A fresh grant needs a restarted core. With the remaining codes the run goes on, unless a
    // restart is still owed.
    if (code == AuthorizeCode::success)
        co_return false;
    co_return !restartOwed_;
}

} // namespace veltrin
