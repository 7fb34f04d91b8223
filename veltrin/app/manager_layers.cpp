/*
 * Ties the desktop services for the system proxy, the global hotkeys and the connectivity reports
 * to the container's cells. Data flows in through closures that read a cell at the moment the
 * service asks, and back through controllers that store what the service reports. Listeners on the
 * cells tell a service when something it depends on has changed. The closures and listeners hold a
 * plain pointer to the container or the service, so the container must outlive each layer, and a
 * layer builds its service before it adds listeners.
 */
#include "veltrin/app/manager_layers.h"

#include "veltrin/actions/actions.h"
#include "veltrin/common/logger.h"
#include "veltrin/desktop/system_proxy_queue.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/location_permissions.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"

#include <QKeyEvent>

namespace veltrin {

// ---- system proxy ------------------------------------------------------------------

ProxyManager::ProxyManager(StateContainer &container, SystemProxyQueue *queue) {
    // Without a queue from the caller the process-wide one is used. The choice is made once, here,
    // and the lambda keeps the resulting pointer, so a queue passed in must live as long as this
    // object.
    SystemProxyQueue *target = queue ? queue : &systemProxyQueue();
    // The immediate first call queues the state that already exists; without it the system proxy
    // would wait for the next change. The previous state is ignored because each call hands over
    // the complete new one.
    subscription_ = container.listen(proxyStateProvider,
                                     [target](const std::optional<ProxyState> &, const ProxyState &next) {
                                         // The queue logs its own failures.
                                         target->apply(next);
                                     },
                                     {.fireImmediately = true});
}

// ---- hotkeys -----------------------------------------------------------------------

namespace {

// Runs `onPress` for Ctrl+W pressed on the window (held down, it runs once)
// and keeps the key from the focused item.
class WindowCloseKey : public QObject {
public:
    // The window does not own the filter. Qt drops a filter from the window when the filter object
    // is destroyed, so the owner ends the shortcut simply by deleting this object.
    WindowCloseKey(QWindow *window, std::function<void()> onPress) : onPress_(std::move(onPress)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        // The cast relies on the type check above, since only a KeyPress event is known here to be
        // a QKeyEvent.
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out before the comparison, and what remains must be Ctrl
        // alone. Ctrl+Shift+W leaves two flags, differs from ControlModifier and goes on to the
        // focused item.
        if (key->key() != Qt::Key_W || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
            return false;
        // A repeat skips the callback but still reaches the return of true, so holding the keys
        // down does not leak W presses to the focused item.
        if (!key->isAutoRepeat())
            onPress_();
        return true;
    }

private:
    std::function<void()> onPress_;
};

} // namespace

// Controllers are looked up for each call, so nothing is kept between two presses. The switch has
// no default, which lets the compiler warn when a new HotAction has no case.
void runHotKeyCommand(StateContainer &container, HotAction action) {
    switch (action) {
    case HotAction::start:
        container.controller(commonActionProvider)->toggleRunning();
        return;
    case HotAction::view:
        container.controller(systemActionProvider)->updateVisible();
        return;
    case HotAction::mode:
        container.controller(commonActionProvider)->updateMode();
        return;
    case HotAction::proxy:
        container.controller(systemActionProvider)->updateSystemProxy();
        return;
    case HotAction::tun:
        container.controller(systemActionProvider)->updateTun();
        return;
    case HotAction::ruleMode:
        container.controller(setupActionProvider)->pickMode(Mode::rule, false);
        return;
    case HotAction::globalMode:
        container.controller(setupActionProvider)->pickMode(Mode::global, false);
        return;
    case HotAction::directMode:
        container.controller(setupActionProvider)->pickMode(Mode::direct, false);
        return;
    // The groups are read when the key is pressed, so the test covers the groups as they are then,
    // not as they were at registration.
    case HotAction::delayTest:
        container.controller(proxiesActionProvider)
            ->delayTestGroups(container.read(currentGroupsStateProvider).value());
        return;
    case HotAction::updateProfiles: {
        // The lambda holds its own shared pointer, which keeps the action alive for as long as
        // safeRun keeps the lambda, even after this function has returned.
        std::shared_ptr<ProfilesAction> profiles = container.controller(profilesActionProvider);
        globalState().safeRun([profiles] { return profiles->updateProfiles(); });
        return;
    }
    case HotAction::copyEnv:
        container.controller(systemActionProvider)->copyProxyEnv();
        return;
    case HotAction::exit:
        container.controller(systemActionProvider)->handleExit();
        return;
    }
}

HotKeyManagerLayer::HotKeyManagerLayer(StateContainer &container, HotKeyManager::Register registerHotKeys,
                                       HotKeyManager::EventSource events, QWindow *window) {
    if (window) {
        // The close request passes false, unlike the caption's close button in ViewShell, which
        // passes true to the same handleClose.
        StateContainer *target = &container;
        closeShortcut_ = std::make_unique<WindowCloseKey>(
            window, [target] { target->controller(systemActionProvider)->handleClose(false); });
    }
    StateContainer *cells = &container;
    // Each input is a function, not a value, so the manager sees the current bindings and flags
    // whenever it calls one. Failures travel the other way and replace the whole content of their
    // cell.
    HotKeyManager::Inputs inputs{
        .bindings = [cells] { return cells->read(hotKeyActionsProvider); },
        .recording = [cells] { return cells->read(hotKeyRecordingProvider); },
        .globalModeAllowed = [cells] { return cells->read(globalModeAllowedProvider); },
        .systemProxyAllowed = [cells] { return cells->read(systemProxyAllowedProvider); },
        .runCommand = [cells](HotAction action) { runHotKeyCommand(*cells, action); },
        .storeFailures =
            [cells](const HotKeyFailures &failures) { cells->controller(hotKeyFailuresProvider)->setState(failures); },
    };
    // Safe mode is the exception: it is read once and passed as a value, so a later change of that
    // cell does not reach this manager through the layer.
    manager_ = std::make_unique<HotKeyManager>(std::move(inputs), container.read(safeModeProvider),
                                               std::move(registerHotKeys), std::move(events));
    manager_->start();
    HotKeyManager *manager = manager_.get();
    auto schedule = [manager] { manager->scheduleUpdate(); };
    // The listeners ignore the new values and only schedule an update, because the manager reads
    // all inputs again through its closures. They ask for no immediate call, so the state at
    // launch is left to start() above.
    subscriptions_.push_back(
        container.listen(hotKeyActionsProvider, [schedule](const std::optional<QList<HotKeyAction>> &,
                                                           const QList<HotKeyAction> &) { schedule(); }));
    subscriptions_.push_back(container.listen(hotKeyRecordingProvider,
                                              [schedule](const std::optional<bool> &, const bool &) { schedule(); }));
    subscriptions_.push_back(container.listen(globalModeAllowedProvider,
                                              [schedule](const std::optional<bool> &, const bool &) { schedule(); }));
    subscriptions_.push_back(container.listen(systemProxyAllowedProvider,
                                              [schedule](const std::optional<bool> &, const bool &) { schedule(); }));
}

// Members go in reverse order of declaration: first the Ctrl+W filter, then the subscriptions,
// then the manager. The listeners hold a raw pointer to the manager, so subscriptions_ must stay
// declared after manager_.
HotKeyManagerLayer::~HotKeyManagerLayer() = default;

// ---- connectivity ------------------------------------------------------------------

ConnectivityManagerLayer::ConnectivityManagerLayer(StateContainer &container, Callback onConnectivity,
                                                   ConnectivityMonitor *monitor) {
    StateContainer *cells = &container;
    // Unlike the hotkey manager, this one gets safe mode as a function and can ask for it again at
    // each report.
    ConnectivityManager::Inputs inputs{
        .excludeSSIDs = [cells] { return cells->read(excludeSSIDsProvider); },
        .safeMode = [cells] { return cells->read(safeModeProvider); },
        .setCurrentSSID =
            [cells](const std::optional<QString> &ssid) { cells->controller(currentSSIDProvider)->setState(ssid); },
        .onConnectivity = std::move(onConnectivity),
    };
    manager_ = std::make_unique<ConnectivityManager>(std::move(inputs));
    // Without a monitor the manager is still built and reachable through manager(), but this layer
    // connects no source of reports to it.
    if (monitor)
        manager_->follow(*monitor);
    ConnectivityManager *manager = manager_.get();
    // Only whether names exist matters here. Going from no names to one turns the selected value
    // from false to true and refreshes the SSID; adding a second name leaves it true.
    subscriptions_.push_back(
        container.listen(excludeSSIDsProvider.select([](const QStringList &names) { return !names.isEmpty(); }),
                         [manager](const std::optional<bool> &, const bool &) { manager->updateSsid(); }));
    // The permission is reduced to granted or not, so both granting and withdrawing it refresh the
    // SSID, while a move between two other states leaves the selected value false.
    subscriptions_.push_back(
        container.listen(locationPermissionsProvider.select(
                             [](const WifiSsidPermission &p) { return p == WifiSsidPermission::granted; }),
                         [manager](const std::optional<bool> &, const bool &) { manager->updateSsid(); }));
}

} // namespace veltrin
