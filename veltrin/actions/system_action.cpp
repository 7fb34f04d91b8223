/*
 * Carries out the desktop commands (proxy and TUN switches, tray, window, clipboard, local
 * address) and the steps that end the process. The commands reach the system through one
 * process-wide SystemDesktop, whose functions may be empty, so they are tested before the call.
 * Switches are flipped by updating state cells, not by touching the system here. Closing and
 * restarting both lead to handleExit, which hands cleanup, window, core and process end to a
 * coordinator as separate steps. Saving puts the current window geometry into its cell before the
 * joined settings are read and stored.
 */
#include "veltrin/actions/system_action.h"

#include "veltrin/actions/managed_settings_action.h"

#include "veltrin/common/host_ext.h"
#include "veltrin/common/logger.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/desktop/system_proxy_queue.h"
#include "veltrin/desktop/window_service.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/optimistic_writes.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"
#include "veltrin/state/tray_cells.h"
#include "veltrin/update/platform.h"

#include <qcoro/qcorotimer.h>
#include <stdexcept>

namespace veltrin {

namespace {

SystemDesktop &installedDesktop() {
    // Built on first use and shared by all SystemAction instances, so replacing it through one
    // affects every other.
    static SystemDesktop desktop = defaultSystemDesktop();
    return desktop;
}

} // namespace

SystemDesktop defaultSystemDesktop() {
    // updateTray, shutdownTray and copyText stay empty here. Until they are filled in, tray
    // updates do nothing and a clipboard request throws.
    SystemDesktop d;
    // The window layer exists once the window service has placed the
    // window; before that there is nothing to hide, show or close.
    d.hideWindow = []() -> QCoro::Task<void> {
        if (window().placementStarted()) {
            auto pendingHide = window().hide();
            co_await pendingHide;
        }
    };
    d.toggleWindow = []() -> QCoro::Task<void> {
        if (window().placementStarted()) {
            auto pendingToggle = window().toggle();
            co_await pendingToggle;
        }
    };
    d.closeWindow = []() -> QCoro::Task<void> {
        if (window().placementStarted()) {
            auto pendingClose = window().close();
            co_await pendingClose;
        }
    };
    d.captureNormalGeometry = [](WindowProps props) -> QCoro::Task<std::optional<WindowProps>> {
        // An empty result tells savePreferences to keep the window settings it already has.
        if (!window().placementStarted())
            co_return std::nullopt;
        auto pendingCaptureNormalGeometry = window().captureNormalGeometry(std::move(props));
        co_return co_await pendingCaptureNormalGeometry;
    };
    d.closeSystemProxy = []() -> QCoro::Task<void> {
        if (systemProxyQueueCreated()) {
            auto pendingClose2 = systemProxyQueue().close();
            co_await pendingClose2;
        }
    };
    d.localIpAddress = [] { return getLocalIpAddress(); };
    d.relaunchAfterExit = [] { relaunchSelfAfterExit(); };
    d.endProcess = [] { Window::forceExit(); };
    return d;
}

// Replaces the whole set: a function left empty in the argument becomes a missing part, not a
// default one. To change a single part, assign to it through desktop() or start from
// defaultSystemDesktop().
void SystemAction::setDesktop(SystemDesktop desktop) { installedDesktop() = std::move(desktop); }

SystemDesktop &SystemAction::desktop() { return installedDesktop(); }

QString proxyEnvCommand(qint64 mixedPort) {
    const QString url = QStringLiteral("'http://127.0.0.1:%1'").arg(mixedPort);
    return QStringLiteral("export http_proxy=%1 https_proxy=%1 all_proxy=%1").arg(url);
}

// ---- hotkeys, tray, window ---------------------------------------------------------

void SystemAction::updateSystemProxy() {
    StateContainer &cells = container();
    if (!cells.read(systemProxyAllowedProvider))
        return;
    // The new value is derived from the setting handed to the lambda, so the flip applies to what
    // the cell holds at the time of the update.
    cells.controller(networkSettingProvider)->update([](NetworkProps setting) {
        return setting.copyWith({.systemProxy = !setting.systemProxy()});
    });
}

void SystemAction::updateTun() {
    // The user's switch must not be overridden by the profile afterwards.
    container().controller(managedSettingsActionProvider)->takeOverIfLocked(QStringLiteral("clash.tun.enable"));
    container().controller(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        return patch.copyWith({.tun = patch.tun().copyWith({.enable = !patch.tun().enable()})});
    });
}

QCoro::Task<void> SystemAction::updateTray() {
    // A copy, not a reference: it keeps the function and its captures alive across the await even
    // if setDesktop replaces the installed one meanwhile.
    const auto draw = desktop().updateTray;
    if (!draw)
        co_return;
    StateContainer &cells = container();
    const FixedList<Traffic> samples = cells.read(trafficsProvider);
    // Stays empty while there are no samples; with three samples, index 2 is taken.
    std::optional<Traffic> newest;
    if (!samples.isEmpty())
        newest = samples[samples.size() - 1];
    const TrayState state = cells.read(trayStateProvider);
    auto drawing = draw(cells, newest, state);
    co_await drawing;
}

QCoro::Task<void> SystemAction::updateVisible() {
    const auto toggle = desktop().toggleWindow;
    if (!toggle)
        co_return;
    auto toggling = toggle();
    co_await toggling;
}

QCoro::Task<void> SystemAction::updateLocalIp() {
    auto cell = container().controller(localIpProvider);
    // The empty optional marks the address as not yet known. After the delay the cell always gets
    // a string, an empty one when no lookup is installed, so the two states stay distinct.
    cell->setValue(std::nullopt);
    auto pendingSleepFor = QCoro::sleepFor(localIpDelay_);
    co_await pendingSleepFor;
    const auto lookup = desktop().localIpAddress;
    const QString address = lookup ? lookup() : QString();
    cell->setValue(address);
}

namespace {

QCoro::Task<void> toClipboard(QString text) {
    const auto copy = SystemAction::desktop().copyText;
    // Thrown inside a coroutine, so the caller sees it when it awaits the task, not when it makes
    // the call.
    if (!copy)
        throw std::runtime_error("no clipboard is available");
    QCoro::Task<void> copying = copy(text);
    co_await copying;
}

} // namespace

QCoro::Task<void> SystemAction::copyProxyEnv() {
    QCoro::Task<void> copying = toClipboard(proxyEnvCommand(container().read(patchClashConfigProvider).mixedPort()));
    co_await copying;
}

QCoro::Task<void> SystemAction::copyText(QString text) {
    QCoro::Task<void> copying = toClipboard(text);
    co_await copying;
    // Reached after the copy has succeeded; a failed copy leaves by exception and shows no success
    // message.
    dialogs().showNotifier(currentAppLocalizations().copySuccess(), MessageLevel::success);
}

// ---- close, exit, restart ----------------------------------------------------------

QCoro::Task<void> SystemAction::handleClose(bool allowed) {
    // With allowed false the window is hidden even if minimizeOnExit is off. Settings are saved
    // first, and since safeSave logs a failed save, the window is still hidden after one.
    if (container().read(appSettingProvider).minimizeOnExit() || !allowed) {
        auto saving = safeSave();
        co_await saving;
        const auto hide = desktop().hideWindow;
        if (hide) {
            auto hiding = hide();
            co_await hiding;
        }
        co_return;
    }
    auto exiting = handleExit(true);
    co_await exiting;
}

QCoro::Task<void> SystemAction::handleExit(bool save) {
    // Created once, on the first exit request, and kept. exitTimeout_ is read at that moment, so
    // changing it later has no effect. The cleanup step is built anew for each call because it
    // carries that call's save flag.
    if (!coordinator_) {
        coordinator_ = std::make_unique<SystemExitCoordinator>(
            exitTimeout_, [this] { return closeWindow(); }, [this] { return closeCore(); },
            [this] { return exitApplication(); });
    }
    SystemExitCoordinator::Step cleanup = [this, save] { return cleanupExitResources(save); };
    auto exiting = coordinator_->exit(std::move(cleanup));
    co_await exiting;
}

QCoro::Task<void> SystemAction::handleRestart() {
    // The relaunch is arranged before the exit because nothing here can run once the process has
    // ended. If arranging it fails, the application stays open.
    try {
        const auto relaunch = desktop().relaunchAfterExit;
        if (!relaunch)
            throw std::runtime_error("relaunching is not available");
        relaunch();
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("Restart failed: ") + compactError(error), LogLevel::error);
        co_return;
    }
    auto exiting = handleExit(true);
    co_await exiting;
}

namespace {

// Awaits `task`, keeping its failure as the first one when none is kept yet.
QCoro::Task<void> awaitKeepingFirst(QCoro::Task<void> task, std::shared_ptr<std::exception_ptr> first) {
    // Nothing escapes from here, so the caller can await its tasks one after another without an
    // early failure skipping the rest. "First" means first in time: if the proxy fails before the
    // database, the proxy's error is kept and the later one is dropped.
    try {
        co_await task;
    } catch (...) {
        if (!*first)
            *first = std::current_exception();
    }
}

QCoro::Task<void> closeLogFile() {
    // Being a coroutine, it turns an exception from dispose() into a failed task that
    // awaitKeepingFirst can record.
    fileLogger().dispose();
    co_return;
}

} // namespace

QCoro::Task<void> SystemAction::cleanupExitResources(bool save) {
    // QCoro tasks start when called, so the save is already under way while the tray shuts down.
    // With save false it stays empty and nothing is written, which StoreAction relies on after
    // clearing the settings.
    std::optional<QCoro::Task<void>> saving;
    if (save)
        saving.emplace(safeSave());

    if (const auto shutdown = desktop().shutdownTray) {
        // A tray failure is logged and not kept as the step's failure, so the remaining cleanup
        // still runs.
        try {
            auto shuttingDown = shutdown();
            co_await shuttingDown;
        } catch (const std::exception &error) {
            commonPrint().log(QStringLiteral("Tray shutdown failed: ") + compactError(error), LogLevel::error);
        }
    }

    // The rest runs together; a failure fails the step once all have ended.
    auto first = std::make_shared<std::exception_ptr>();
    std::vector<QCoro::Task<void>> parts;
    parts.push_back(awaitKeepingFirst(drainDatabaseWrites(), first));
    parts.push_back(awaitKeepingFirst(closeLogFile(), first));
    // Kept here: the running task may refer to the function's captures.
    const auto closeProxy = desktop().closeSystemProxy;
    if (closeProxy)
        parts.push_back(awaitKeepingFirst(closeProxy(), first));
    if (saving) {
        auto saved = std::move(*saving);
        co_await saved;
    }
    // The parts were started when they were added; this loop just waits for each to end.
    // Rethrowing comes after it, so no part is still running when the step fails.
    for (QCoro::Task<void> &part : parts)
        co_await part;
    if (*first)
        std::rethrow_exception(*first);
}

// Used where a failed save must not stop what follows, namely hiding the window or exiting. Call
// savePreferences directly to receive the failure.
QCoro::Task<void> SystemAction::safeSave() {
    try {
        auto saving = savePreferences();
        co_await saving;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("Preferences save failed: ") + compactError(error), LogLevel::error);
    }
}

QCoro::Task<void> SystemAction::savePreferences() {
    StateContainer &cells = container();
    if (const auto capture = desktop().captureNormalGeometry) {
        // A failed capture costs only the new geometry; the save goes on with the geometry already
        // in the cell.
        try {
            auto capturing = capture(cells.read(windowSettingProvider));
            const std::optional<WindowProps> geometry = co_await capturing;
            if (geometry)
                cells.controller(windowSettingProvider)->setValue(*geometry);
        } catch (const std::exception &error) {
            commonPrint().log(QStringLiteral("Window geometry capture failed: ") + compactError(error),
                              LogLevel::warning);
        }
    }
    // Read after the geometry has been set; an earlier read would store the previous window
    // position.
    const Config config = cells.read(configProvider);
    auto storing = storeConfig(config);
    // storeConfig reports failure by its result, which is turned into an exception here so that
    // safeSave can log it.
    if (!co_await storing)
        throw std::runtime_error("the settings file could not be written");
}

QCoro::Task<void> SystemAction::closeWindow() {
    const auto close = desktop().closeWindow;
    if (!close)
        co_return;
    auto closing = close();
    co_await closing;
}

QCoro::Task<void> SystemAction::closeCore() {
    auto closing = coreFacade().close().result();
    co_await closing;
    // Logged once the core has closed; a failure in closing passes to the coordinator instead.
    commonPrint().log(QStringLiteral("exit"));
}

QCoro::Task<void> SystemAction::exitApplication() {
    // Ends the process whether or not a window exists: the watchdog relies
    // on this step to end a stalled exit.
    if (const auto end = desktop().endProcess)
        end();
    // Reached when no endProcess is installed or when a replacement returns.
    co_return;
}

} // namespace veltrin
