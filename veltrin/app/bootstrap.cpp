/*
 * Takes the program from process start to a running core in two stages. init claims the data
 * directory, settles import and migration, and builds and fills the state container. attach then
 * works on that container: it shows or hides the window, passes the preference and disclaimer
 * gates, starts the core and launches background refreshes. Both reach the platform through the
 * hooks in platform_, and decision_ carries the recovery result from the first stage to the
 * second. init must come first, since cells() throws while there is neither an own nor a borrowed
 * container. A separate command at the end restarts the core and reports the outcome.
 */
#include "veltrin/app/bootstrap.h"

#include "veltrin/actions/actions.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/database/database.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/http/profile_download.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/locale_names.h"
#include "veltrin/l10n/localization_delegates.h"
#include "veltrin/migration/migration.h"
#include "veltrin/migration/stable_import.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/location_permissions.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTimer>
#include <stdexcept>

namespace veltrin {

namespace {

// Runs a step that start-up does not wait for; its failure is only logged.
QCoro::Task<void> runUnawaited(QString label, QCoro::Task<void> task) {
    // Nobody awaits this coroutine, so an exception that left it would go unnoticed; it has to be
    // caught and logged here.
    try {
        co_await task;
    } catch (...) {
        commonPrint().log(label + QStringLiteral(" failed: ") + compactError(std::current_exception()),
                          LogLevel::warning);
    }
}

// The shared pointer is a parameter so that the coroutine frame keeps the action alive until the
// update has ended.
QCoro::Task<void> updateTrayStep(std::shared_ptr<SystemAction> system) {
    QCoro::Task<void> updating = system->updateTray();
    co_await updating;
}

QCoro::Task<void> resourcesAutoUpdateStep(std::shared_ptr<ResourcesAction> resources) {
    QCoro::Task<void> updating = resources->autoUpdate();
    co_await updating;
}

} // namespace

StartupColors startupColorsOf(std::optional<quint32> accent, std::optional<QList<quint32>> palette) {
    StartupColors colors;
    colors.accentColor = accent.value_or(Bootstrap::kDefaultAccent);
    // Tones 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 99, 100.
    if (palette && palette->size() >= 13) {
        // Index 8 is tone 80 and index 4 is tone 40 in the list above. A palette with fewer than
        // 13 entries is ignored and both seeds keep their initial values.
        colors.darkSeed = (*palette)[8];
        colors.lightSeed = (*palette)[4];
    }
    return colors;
}

Bootstrap &bootstrap() {
    static Bootstrap instance;
    return instance;
}

StateContainer &Bootstrap::cells() const {
    // A borrowed container takes precedence even when init has built one.
    if (borrowed_)
        return *borrowed_;
    if (!container_)
        throw std::logic_error("start-up has not built the state container");
    return *container_;
}

void Bootstrap::adoptContainerForTesting(StateContainer *container) { borrowed_ = container; }

void Bootstrap::resetForTesting() {
    platform_ = {};
    decision_ = {};
    borrowed_ = nullptr;
    attached_ = false;
    attaching_ = false;
}

StartupColors Bootstrap::initDynamicColor() {
    // Palette and accent are read in separate try blocks, so a failure of one leaves the other
    // usable. What could not be read stays empty, and startupColorsOf falls back to its defaults.
    std::optional<QList<quint32>> palette;
    try {
        if (platform_.corePalette)
            palette = platform_.corePalette();
    } catch (...) {
        commonPrint().log(QStringLiteral("Failed to get core palette: ") + compactError(std::current_exception()),
                          LogLevel::warning);
    }
    std::optional<quint32> accent;
    try {
        if (platform_.accentColor)
            accent = platform_.accentColor();
    } catch (...) {
        commonPrint().log(QStringLiteral("Failed to get accent color: ") + compactError(std::current_exception()),
                          LogLevel::warning);
    }
    return startupColorsOf(accent, palette);
}

QCoro::Task<StateContainer *> Bootstrap::init(qint64 version) {
    // The window service, the tray and the notification service are the
    // process-wide instances of the desktop layer; the exit sequence reaches
    // them through the system action's desktop.
    const StartupColors colors = initDynamicColor();
    QCoro::Task<StateContainer *> building = initData(version, colors);
    StateContainer *container = co_await building;
    co_return container;
}

QCoro::Task<void> Bootstrap::claimDataDirectory() {
    // Without a hook the directory counts as not claimed, and start-up ends here as well.
    if (platform_.claimDataDirectory && platform_.claimDataDirectory())
        co_return;
    commonPrint().log(QStringLiteral("another instance owns the data directory, exiting"));
    if (platform_.endProcess)
        platform_.endProcess(0);
    // endProcess may be absent or may return; the exception then keeps initData from touching the
    // directory.
    throw std::runtime_error("the data directory is owned by another instance");
}

QCoro::Task<StateContainer *> Bootstrap::initData(qint64 version, StartupColors colors) {
    // Must stay first: the steps below delete temporary files and migrate data that another
    // instance could be using.
    QCoro::Task<void> claiming = claimDataDirectory();
    co_await claiming;

    std::function<QCoro::Task<bool>()> askRetry = platform_.askStableImportRetry;
    // Without a hook the answer is always no retry.
    if (!askRetry)
        askRetry = []() -> QCoro::Task<bool> { co_return false; };
    QCoro::Task<void> importing = settleStableImport(askRetry);
    co_await importing;

    // Under the lock no save of another instance can be running: every
    // temporary profile file is what a killed or crashed run left behind.
    if (const int removed = http::removeInterruptedProfileSaves())
        commonPrint().log(
            QStringLiteral("removed %1 temporary profile files left by an interrupted save").arg(removed));

    globalState().setPackageInfo(PackageInfo::current());

    QCoro::Task<Config> migrating = migration().run();
    Config config = co_await migrating;
    commonPrint().log(QStringLiteral("data migration done"));
    if (migration().startedWithoutSettings()) {
        // The adjusted config has to be ready before buildConfigOverrides below, which seeds the
        // cells from it.
        QCoro::Task<Config> settling = firstStartTun(std::move(config));
        config = co_await settling;
    }

    // Stored in a member because the tip that depends on it is shown only later, during attach.
    decision_ = bootGuard().evaluate(config.currentProfileId());

    const Brightness brightness = platform_.brightness ? platform_.brightness() : Brightness::light;
    const AppState state = AppState::initial(brightness, version);

    std::vector<CellOverride> overrides = buildAppStateOverrides(state);
    std::vector<CellOverride> settings = buildConfigOverrides(config);
    overrides.insert(overrides.end(), settings.begin(), settings.end());
    container_ = std::make_unique<StateContainer>(std::move(overrides));
    // globalState gets a plain pointer; container_ keeps the ownership.
    globalState().setContainer(container_.get());

    container_->controller(dynamicColorProvider)->setState(colors);

    QCoro::Task<QList<Profile>> reading = database().profilesDao().query().get();
    const QList<Profile> profiles = co_await reading;
    container_->controller(profilesProvider)->reorder(profiles);

    const l10n::InterfaceLocalizations loaded =
        l10n::loadInterfaceLocale(config.appSettingProps().locale(), l10n::platformPreferredLocales());
    container_->controller(loadedLocaleProvider)->setState(QLocale(loaded.resolved.toString()));
    commonPrint().log(QStringLiteral("interface locale ") + loaded.resolved.toString());

    // Comes last, so the colours, profiles and locale are already in their cells when the window
    // is prepared.
    if (platform_.initWindow) {
        QCoro::Task<void> preparing = platform_.initWindow(config.windowProps());
        co_await preparing;
    }
    StateContainer *container = container_.get();
    co_return container;
}

namespace {

// The answer of a yes-or-no hook of the platform; `absent` without one.
QCoro::Task<bool> askPlatform(std::function<QCoro::Task<bool>()> hook, bool absent) {
    // The hook is a by-value parameter, so the callable and its captures stay alive in this
    // coroutine's frame while its task is suspended.
    if (!hook)
        co_return absent;
    QCoro::Task<bool> asking = hook();
    const bool answer = co_await asking;
    co_return answer;
}

} // namespace

QCoro::Task<Config> Bootstrap::firstStartTun(Config config) {
    // TUN needs the helper service, whose installation asks for raised
    // rights: a first start does not ask for them unprompted. TUN starts
    // on only where the helper already runs; switching it on later installs
    // the helper.
    const Tun tun = config.patchClashConfig().tun();
    if (!tun.enable())
        co_return config;
    // A missing hook counts as no helper. With TUN enabled and no hook, for example, the answer is
    // false and the config returned below has TUN off.
    QCoro::Task<bool> asking = askPlatform(platform_.helperReady, false);
    if (co_await asking)
        co_return config;
    commonPrint().log(QStringLiteral("first start: TUN starts off, the helper service is not installed"));
    const PatchClashConfig patch = config.patchClashConfig();
    // Nested copies change the enable flag alone; the other TUN and patch settings are carried
    // over. Nothing is saved here, the caller has to use the returned config.
    co_return config.copyWith({.patchClashConfig = patch.copyWith({.tun = tun.copyWith({.enable = false})})});
}

// ---- attach ------------------------------------------------------------------------

QCoro::Task<void> Bootstrap::attach() {
    // attaching_ covers calls made while initApp is suspended. Such a call returns at once and
    // does not wait for the first one to finish.
    if (attached_ || attaching_)
        co_return;
    attaching_ = true;
    try {
        QCoro::Task<void> running = initApp();
        co_await running;
    } catch (...) {
        // Cleared before rethrowing, so attach can be called again after a failure.
        attaching_ = false;
        throw;
    }
    attaching_ = false;
    // Also reached when a gate made initApp return early; a refused start therefore counts as
    // attached and is not repeated.
    attached_ = true;
}

QCoro::Task<void> Bootstrap::initApp() {
    StateContainer &container = cells();
    std::shared_ptr<SystemAction> system = container.controller(systemActionProvider);

    // The steps up to the gates are not awaited, so a slow tray refresh or update check holds back
    // neither the window nor the dialogs.
    runUnawaited(QStringLiteral("tray refresh"), updateTrayStep(system));
    runUnawaited(QStringLiteral("update check"), checkUpdate());
    const AppSettingProps app = container.read(appSettingProvider);
    if (platform_.updateAutoLaunch)
        runUnawaited(QStringLiteral("launch at login"), platform_.updateAutoLaunch(app.autoLaunch()));
    if (!app.silentLaunch()) {
        if (platform_.showWindow)
            runUnawaited(QStringLiteral("window show"), platform_.showWindow());
    } else if (platform_.hideWindow) {
        runUnawaited(QStringLiteral("window hide"), platform_.hideWindow());
    }

    // Each gate runs the exit sequence itself before it answers false. Returning here then keeps
    // the core from being started and initProvider from being set, even if the exit call comes
    // back.
    QCoro::Task<bool> preference = handleFailedPreference();
    if (!co_await preference)
        co_return;
    QCoro::Task<bool> disclaimer = handleDisclaimer();
    if (!co_await disclaimer)
        co_return;
    QCoro::Task<void> tip = showCrashRecoveryTip();
    co_await tip;
    // No channel tip on this platform.

    std::shared_ptr<CoreAction> core = container.controller(coreActionProvider);
    QCoro::Task<bool> starting = core->startCore();
    // An answer of false is only logged and the set-up goes on. An exception instead leaves
    // initApp and makes attach fail.
    if (co_await starting)
        commonPrint().log(QStringLiteral("core started"));
    else
        commonPrint().log(QStringLiteral("core did not start"), LogLevel::warning);
    std::shared_ptr<SetupAction> setup = container.controller(setupActionProvider);
    QCoro::Task<void> status = setup->initStatus();
    co_await status;

    // Set only after the core start and initStatus have ended; the refreshes that follow run in
    // the background and do not delay it.
    container.controller(initProvider)->setState(true);

    runUnawaited(QStringLiteral("profile refresh after start"), refreshProfilesAfterStart());
    runUnawaited(QStringLiteral("resource auto update"),
                 resourcesAutoUpdateStep(container.controller(resourcesActionProvider)));
    QCoro::Task<void> confirming = bootGuard().confirmStarted();
    co_await confirming;
    runUnawaited(QStringLiteral("location permission refresh"),
                 container.controller(locationPermissionsProvider)->refresh());
}

QCoro::Task<void> Bootstrap::checkUpdate() {
    std::shared_ptr<CommonAction> common = cells().controller(commonActionProvider);
    // The removal is awaited first, so if it throws, the update check is skipped and runUnawaited
    // logs the failure.
    QCoro::Task<void> removing = common->removeInstalledUpdates();
    co_await removing;
    QCoro::Task<bool> checking = common->autoCheckUpdate();
    co_await checking;
}

QCoro::Task<bool> Bootstrap::handleFailedPreference() {
    // Without a hook the preferences count as readable and the gate passes.
    QCoro::Task<bool> reading = askPlatform(platform_.preferencesReadable, true);
    if (co_await reading)
        co_return true;
    const AppLocalizations &texts = currentAppLocalizations();
    QCoro::Task<bool> asking =
        dialogs().showMessage(texts.cacheCorrupt(), texts.tip(), texts.confirm(), texts.cancel());
    const bool confirmed = co_await asking;
    // Both answers lead to the exit below; confirming only removes the settings file beforehand.
    if (confirmed) {
        const QString path =
            platform_.settingsFilePath ? platform_.settingsFilePath() : appPath().sharedPreferencesPath();
        QFile::remove(path);
    }
    std::shared_ptr<SystemAction> system = cells().controller(systemActionProvider);
    QCoro::Task<void> exiting = system->handleExit(false);
    co_await exiting;
    co_return false;
}

QCoro::Task<bool> Bootstrap::handleDisclaimer() {
    StateContainer &container = cells();
    // Compares versions rather than a flag, so raising kDisclaimerVersion asks again: with 1
    // accepted and 2 required, 1 >= 2 is false and the gate goes on.
    if (container.read(appSettingProvider).acceptedDisclaimerVersion() >= kDisclaimerVersion)
        co_return true;
    // Only the exact value 1 counts as consent and skips the question. With neither the variable
    // nor a consent hook, the disclaimer counts as refused and the program exits.
    bool accepted = QProcessEnvironment::systemEnvironment().value(QStringLiteral("VELTRIN_ACCEPT_DISCLAIMER")) ==
                    QLatin1String("1");
    if (!accepted && platform_.disclaimerConsent) {
        QCoro::Task<bool> asking = platform_.disclaimerConsent();
        accepted = co_await asking;
    }
    if (!accepted) {
        std::shared_ptr<SystemAction> system = container.controller(systemActionProvider);
        QCoro::Task<void> exiting = system->handleExit(true);
        co_await exiting;
        co_return false;
    }
    // Written only after consent, so a refusal leaves the old version in place and the next start
    // asks again.
    container.controller(appSettingProvider)->update([](AppSettingProps props) {
        return props.copyWith({.acceptedDisclaimerVersion = kDisclaimerVersion});
    });
    co_return true;
}

QCoro::Task<void> Bootstrap::showCrashRecoveryTip() {
    // The tip follows the enum's position, so the order of BootRecovery's values matters here. The
    // guard's default decision gives 0 and no dialog opens.
    const int position = int(decision_.recovery);
    if (position == 0)
        co_return;
    const AppLocalizations &texts = currentAppLocalizations();
    QString title;
    QString body;
    if (position == 1) {
        title = texts.launchInterrupted();
        body = texts.launchInterruptedTip();
    } else {
        title = texts.crashDetected();
        body = texts.crashDetectedTip(decision_.profile.value_or(QString()));
    }
    QCoro::Task<void> showing = dialogs().showAlert(body, title, false);
    co_await showing;
}

QCoro::Task<void> Bootstrap::refreshProfilesAfterStart() {
    std::shared_ptr<ProfilesAction> profiles = cells().controller(profilesActionProvider);
    // The order is fixed by the data: the ids updated here are the input of the refresh after it.
    // An exception in one step skips the remaining ones.
    QCoro::Task<QSet<qint64>> updating = profiles->autoUpdateProfiles();
    const QSet<qint64> updated = co_await updating;
    QCoro::Task<void> refreshing = profiles->refreshCurrentProfileAfterStart(updated);
    co_await refreshing;
    QCoro::Task<void> noticing = profiles->noticeSubscriptionExpiries();
    co_await noticing;
}

void reportUncaughtError(std::exception_ptr error) {
    // The text is made at once and only the logging waits for the next turn of the event loop, so
    // the timer's function holds a string and not the exception.
    const QString text = compactError(error);
    QTimer::singleShot(0, [text] {
        commonPrint().log(QStringLiteral("exception: ") + text + QStringLiteral(" stack: "), LogLevel::warning);
    });
}

// ---- the restart-core command ------------------------------------------------------

QCoro::Task<bool> restartCoreByCommand(StateContainer &container) {
    const AppLocalizations &texts = currentAppLocalizations();
    std::shared_ptr<CoreAction> core = container.controller(coreActionProvider);
    bool restarted = false;
    // A restart can fail in two ways. An exception is reported with its reason and passed on,
    // while a plain false is reported without one and returned.
    try {
        QCoro::Task<bool> restarting = core->restartCore();
        restarted = co_await restarting;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        commonPrint().log(texts.coreRestartByCommandFailed() + QStringLiteral(": ") + compactError(failure),
                          LogLevel::error);
        dialogs().showNotifier(texts.coreRestartByCommandFailed() + QStringLiteral(": ") +
                                   GlobalState::failureMessage(failure),
                               MessageLevel::error);
        // Rethrown so that the caller can tell an exception from a restart that merely returned
        // false; it also skips the second report below.
        throw;
    }
    const QString text = restarted ? texts.coreRestartedByCommand() : texts.coreRestartByCommandFailed();
    commonPrint().log(text, restarted ? LogLevel::info : LogLevel::error);
    dialogs().showNotifier(text, restarted ? MessageLevel::info : MessageLevel::error);
    co_return restarted;
}

} // namespace veltrin
