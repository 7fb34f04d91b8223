#pragma once

// The manager layers of the desktop services that live below the cells:
// each ties one service to the container's cells for as long as it lives,
// and its destruction ends every listener it holds.

#include "veltrin/cells/cells.h"
#include "veltrin/desktop/connectivity_manager.h"
#include "veltrin/desktop/hotkeys.h"

#include <QObject>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

namespace veltrin {

class SystemProxyQueue;

// The system proxy follows the proxy state: every change is queued on the
// system-proxy queue, the current state first.
class ProxyManager {
public:
    explicit ProxyManager(StateContainer &container, SystemProxyQueue *queue = nullptr);

private:
    CellSubscription subscription_;
};

// The global hotkeys: the bindings, the recording flag and the two allowed
// flags schedule an update of the registration; a pressed hotkey runs its
// action's command. With a window, also the in-window shortcut Ctrl+W,
// which hides the window (saving the settings) and never exits, whatever
// the close-to-tray setting says. (Escape, the back request, comes with the
// views' navigator.)
//
// Ctrl+W is read from the window's key presses, not through a QShortcut:
// under the QApplication the program runs, Qt matches a shortcut's context
// through widgets only, so a QShortcut on the Qt Quick main window is found
// but never fires. A key press that no shortcut took reaches the window's
// event filters before the focused item.
class HotKeyManagerLayer {
public:
    explicit HotKeyManagerLayer(StateContainer &container, HotKeyManager::Register registerHotKeys = {},
                                HotKeyManager::EventSource events = {}, QWindow *window = nullptr);
    ~HotKeyManagerLayer();
    HotKeyManager &manager() { return *manager_; }

private:
    std::unique_ptr<HotKeyManager> manager_;
    std::vector<CellSubscription> subscriptions_;
    std::unique_ptr<QObject> closeShortcut_;
};

// Runs the command bound to a hotkey action, without waiting for it.
void runHotKeyCommand(StateContainer &container, HotAction action);

// The connectivity reports: the current Wi-Fi name follows the excluded
// names, and every report goes to the root's callback.
class ConnectivityManagerLayer {
public:
    using Callback = std::function<void(const QList<ConnectivityKind> &)>;
    ConnectivityManagerLayer(StateContainer &container, Callback onConnectivity,
                             ConnectivityMonitor *monitor = nullptr);
    ConnectivityManager &manager() { return *manager_; }

private:
    std::unique_ptr<ConnectivityManager> manager_;
    std::vector<CellSubscription> subscriptions_;
};

} // namespace veltrin
