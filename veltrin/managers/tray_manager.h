#pragma once

// Keeps the tray up to date: whenever the tray state or the loaded
// language changes it asks the system action to rebuild the tray, one
// rebuild at a time with the requests that come meanwhile folded into one
// more; it answers the icon click and the menu request.

#include "plugins/tray/tray.h"
#include "veltrin/cells/cells.h"
#include "veltrin/common/lifetime.h"

#include <QObject>
#include <exception>
#include <memory>
#include <qcoro/qcorotask.h>

namespace veltrin {

class TrayManager : public QObject {
public:
    explicit TrayManager(StateContainer &container, QObject *parent = nullptr);
    ~TrayManager() override;

    // Asks for a rebuild: starts one, or marks one more as wanted while one
    // runs.
    void requestUpdate();
    bool updateRunning() const { return running_; }

private:
    void startDrain();
    // Rebuilds until no request is pending; runs detached and may outlast
    // the manager.
    QCoro::Task<void> drain();
    void handleTrayEvent(TrayEvent event);

    StateContainer &container_;
    std::shared_ptr<void> trayEvents_;
    CellSubscription trayState_;
    CellSubscription loadedLocale_;
    bool running_ = false;
    bool pending_ = false;
    Lifetime lifetime_;
};

// Logs "Tray operation failed: <error>" at error level.
void reportTrayFailure(std::exception_ptr error);

} // namespace veltrin
