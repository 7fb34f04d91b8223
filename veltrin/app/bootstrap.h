#pragma once

// The start-up object. `init` runs inside the program entry's guarded
// block before the interface exists: it claims the data directory, settles
// the preview edition's import, migrates the stored data, builds the one
// state container with the restored settings, the start-up runtime values
// and the profiles, loads the language and prepares the window. `attach`
// runs once after the root's first frame: tray, update check, launch at
// login, window, the unreadable-settings question, the disclaimer, the core
// start and the current profile, then the background refreshes.
//
// What start-up asks of the desktop is a BootstrapPlatform; the program
// entry supplies the real one, tests their own.

#include "veltrin/app/boot_guard.h"
#include "veltrin/bind/color_scheme_cells.h"
#include "veltrin/cells/cells.h"
#include "veltrin/settings/appearance_settings.h"
#include "veltrin/settings/config.h"
#include "veltrin/viewdata/app_state.h"

#include <QList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

struct BootstrapPlatform {
    // Takes the data directory's lock; false when another process holds it
    // or it cannot be taken.
    std::function<bool()> claimDataDirectory;
    // Ends the process (never returns in the product).
    std::function<void(int code)> endProcess;
    // Asked while the preview edition's import stays deferred (true: retry).
    std::function<QCoro::Task<bool>()> askStableImportRetry;
    // The system's accent colour and core palette (nothing: not available);
    // either may throw.
    std::function<std::optional<quint32>()> accentColor;
    std::function<std::optional<QList<quint32>>()> corePalette;
    std::function<Brightness()> brightness;
    // Whether the helper service is installed and answers ready, so that
    // TUN runs without asking for raised rights (nothing: it is not).
    std::function<QCoro::Task<bool>()> helperReady;
    // Registers the URL schemes and prepares the native window (hidden).
    std::function<QCoro::Task<void>(WindowProps)> initWindow;

    // ---- attach
    std::function<QCoro::Task<void>()> showWindow;
    std::function<QCoro::Task<void>()> hideWindow;
    std::function<QCoro::Task<void>(bool wanted)> updateAutoLaunch;
    // The disclaimer in consent mode: true only when accepted.
    std::function<QCoro::Task<bool>()> disclaimerConsent;
    // The settings file path deleted after the unreadable-store question.
    std::function<QString()> settingsFilePath;
    // Whether the preferences store could be opened.
    std::function<QCoro::Task<bool>()> preferencesReadable;
};

// The start-up colour record: the accent colour (always present) and the
// seeds from tones 80 and 40 of the system palette.
using StartupColors = DynamicColorSeeds;

class Bootstrap {
public:
    static constexpr qint64 kDisclaimerVersion = 2;
    static constexpr quint32 kDefaultAccent = 0xFF03A9F4;

    void setPlatform(BootstrapPlatform platform) { platform_ = std::move(platform); }
    BootstrapPlatform &platform() { return platform_; }

    // The container, owned here for the whole run.
    QCoro::Task<StateContainer *> init(qint64 version);
    QCoro::Task<StateContainer *> initData(qint64 version, StartupColors colors);
    QCoro::Task<void> claimDataDirectory();
    // The settings of a first start: TUN off unless the helper is ready.
    QCoro::Task<Config> firstStartTun(Config config);
    StartupColors initDynamicColor();

    // Runs the first-frame work once; a second call after the first has
    // finished does nothing. A failure of an awaited step reaches the
    // caller and leaves the flag unset.
    QCoro::Task<void> attach();
    bool attached() const { return attached_; }

    const BootDecision &decision() const { return decision_; }
    StateContainer *container() const { return container_.get(); }

    // The steps of attach, in their order.
    QCoro::Task<void> initApp();
    QCoro::Task<void> checkUpdate();
    // False when the program is ending (the store could not be read).
    QCoro::Task<bool> handleFailedPreference();
    QCoro::Task<bool> handleDisclaimer();
    QCoro::Task<void> showCrashRecoveryTip();
    QCoro::Task<void> refreshProfilesAfterStart();

    // Tests: a container built elsewhere, and back to the state at first
    // access.
    void adoptContainerForTesting(StateContainer *container);
    void resetForTesting();

private:
    BootstrapPlatform platform_;
    BootDecision decision_;
    std::unique_ptr<StateContainer> container_;
    StateContainer *borrowed_ = nullptr;
    bool attached_ = false;
    bool attaching_ = false;

    StateContainer &cells() const;
};

// The one instance, created on first use.
Bootstrap &bootstrap();

// The start-up colour record from what the platform answered: a palette of
// at least 13 tones gives the seeds (tones 80 and 40).
StartupColors startupColorsOf(std::optional<quint32> accent, std::optional<QList<quint32>> palette);

// The program's error hook: an error that escaped a task nobody awaits is
// logged, in a later loop step, as "exception: <error> stack: <stack>" at
// warning level, and the program keeps running. C++ exceptions carry no
// stack, so that part stays empty.
void reportUncaughtError(std::exception_ptr error);

// The restart-core command's handler: restarts the core through the core
// action and tells the user (an info or error message).
QCoro::Task<bool> restartCoreByCommand(StateContainer &container);

} // namespace veltrin
