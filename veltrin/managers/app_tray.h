#pragma once

// The application's tray: the icon for the current state, the tooltip and
// the context menu with its commands, checks and hotkey labels, built from
// the tray state and handed to the tray plugin.

#include "plugins/tray/tray.h"
#include "veltrin/cells/cells.h"
#include "veltrin/common/lifetime.h"
#include "veltrin/payloads/traffic.h"
#include "veltrin/viewdata/tray_state.h"

#include <QObject>
#include <optional>

namespace veltrin {

struct SystemDesktop;

class AppTray : public QObject {
public:
    explicit AppTray(StateContainer &container, QObject *parent = nullptr);

    // The icon's asset path: "assets/images/tray/status_<n>.svg",
    // 4 in safe mode, else 1 when not active, 3 when active with TUN, else
    // 2. The monochrome choice does not change the icon here.
    static QString getTrayIcon(bool active, bool monochrome, bool safeMode, bool tun);

    // The whole tray for `state`, labels in the language loaded now; the
    // entries run their commands on `container`'s actions.
    static TraySpec buildSpec(StateContainer &container, const TrayState &state);

    // Builds and shows the tray; nothing after shutdown. The traffic sample
    // would feed a tray title, which this platform does not show.
    QCoro::Task<void> update(StateContainer &container, std::optional<Traffic> traffic, TrayState state);
    // Marks the tray shut down, then hides it; later updates do nothing.
    QCoro::Task<void> shutdown();
    bool isShutdown() const { return shutdown_; }

    // Makes this tray the system action's (its tray refresh and the exit
    // sequence's shutdown); the parts do nothing once this object is gone.
    void installInto(SystemDesktop &desktop);

private:
    StateContainer &container_;
    bool shutdown_ = false;
    Lifetime lifetime_;
};

} // namespace veltrin
