#pragma once

// System proxy, the TUN switch, tray, window and the exit sequence.

#include "veltrin/actions/action.h"
#include "veltrin/actions/system_exit.h"
#include "veltrin/payloads/traffic.h"
#include "veltrin/settings/appearance_settings.h"
#include "veltrin/viewdata/tray_state.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// What the action does to the desktop around it. A missing part (an empty
// function) means that part does not exist: no window, no tray, no system
// proxy queue, no clipboard. `systemDesktop()` fills in the window service,
// the system proxy queue (once created), the relaunch and the process end;
// the shell adds the tray and the clipboard. Tests put their own in place.
struct SystemDesktop {
    std::function<QCoro::Task<void>()> hideWindow;
    std::function<QCoro::Task<void>()> toggleWindow;
    std::function<QCoro::Task<void>()> closeWindow;
    std::function<QCoro::Task<std::optional<WindowProps>>(WindowProps)> captureNormalGeometry;

    // Draws the tray from the container's cells, the newest traffic sample
    // and the tray state.
    std::function<QCoro::Task<void>(StateContainer &, std::optional<Traffic>, TrayState)> updateTray;
    // Marks the tray shut down and hides its icon.
    std::function<QCoro::Task<void>()> shutdownTray;

    // Turns off the system proxy this run set (or a stale one on record).
    std::function<QCoro::Task<void>()> closeSystemProxy;
    std::function<QCoro::Task<void>(QString)> copyText;
    std::function<QString()> localIpAddress;

    // Arranges a start of this executable once the process has ended;
    // throws when it cannot.
    std::function<void()> relaunchAfterExit;
    // Ends the process with exit code 0 (never returns in the product).
    std::function<void()> endProcess;
};

// The default desktop of the running application.
SystemDesktop defaultSystemDesktop();

class SystemAction : public Action {
public:
    // The desktop parts the commands use; defaultSystemDesktop() until set.
    static void setDesktop(SystemDesktop desktop);
    static SystemDesktop &desktop();

    // Hotkeys: flip the system proxy setting (not while only TUN is
    // allowed) and the TUN switch; the managers carry the change out.
    void updateSystemProxy();
    void updateTun();
    QCoro::Task<void> updateTray();
    QCoro::Task<void> updateVisible();
    // Clears LocalIp, waits, then sets it to the machine's local address.
    QCoro::Task<void> updateLocalIp();
    // "export all_proxy=http://127.0.0.1:<mixed port>" on the clipboard.
    QCoro::Task<void> copyProxyEnv();
    // `text` on the clipboard, then a success notification; throws when
    // there is no clipboard.
    QCoro::Task<void> copyText(QString text);

    // The window's close request: hides (the core keeps running) when
    // minimising on exit is set or the close may not end the application,
    // else exits with saving.
    QCoro::Task<void> handleClose(bool allowed = true);
    // Ends the application: the one exit sequence of the process.
    QCoro::Task<void> handleExit(bool save = true);
    QCoro::Task<void> handleRestart();

    // The steps of the exit sequence.
    QCoro::Task<void> cleanupExitResources(bool save);
    QCoro::Task<void> savePreferences();
    QCoro::Task<void> closeWindow();
    QCoro::Task<void> closeCore();
    QCoro::Task<void> exitApplication();

    // The coordinator's watchdog delay (short in tests).
    void setExitTimeoutForTesting(std::chrono::milliseconds timeout) { exitTimeout_ = timeout; }
    const SystemExitCoordinator *exitCoordinator() const { return coordinator_.get(); }
    // How long updateLocalIp leaves the address empty.
    void setLocalIpDelayForTesting(std::chrono::milliseconds delay) { localIpDelay_ = delay; }

private:
    QCoro::Task<void> safeSave();

    std::chrono::milliseconds exitTimeout_ = SystemExitCoordinator::kTimeout;
    std::chrono::milliseconds localIpDelay_{300};
    std::unique_ptr<SystemExitCoordinator> coordinator_;
};

extern const NotifierCell<SystemAction> systemActionProvider;

// The shell command that points a shell's proxy variable at the mixed port.
QString proxyEnvCommand(qint64 mixedPort);

} // namespace veltrin
