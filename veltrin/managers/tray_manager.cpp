#include "veltrin/managers/tray_manager.h"

#include "veltrin/actions/system_action.h"
#include "veltrin/common/logger.h"
#include "veltrin/desktop/window_service.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/tray_cells.h"

namespace veltrin {

void reportTrayFailure(std::exception_ptr error) {
    commonPrint().log(QStringLiteral("Tray operation failed: ") + compactError(error), LogLevel::error);
}

namespace {

QCoro::Task<void> reportingTrayTask(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (const LifetimeEnded &) {
        // The manager went first: nothing failed.
    } catch (...) {
        reportTrayFailure(std::current_exception());
    }
}

} // namespace

TrayManager::TrayManager(StateContainer &container, QObject *parent) : QObject(parent), container_(container) {
    trayEvents_ = tray().listen([this](TrayEvent event) { handleTrayEvent(event); });
    // Requests from a listener start in a later step: the rebuild reads the
    // cell that is telling its listeners now.
    trayState_ = container_.listen(trayStateProvider, [this](const std::optional<TrayState> &, const TrayState &) {
        QMetaObject::invokeMethod(
            this, [this] { requestUpdate(); }, Qt::QueuedConnection);
    });
    // The first language load is not a change of language.
    loadedLocale_ =
        container_.listen(loadedLocaleProvider, [this](const std::optional<std::optional<QLocale>> &previous,
                                                       const std::optional<QLocale> &next) {
            if (previous && *previous && *previous != next)
                QMetaObject::invokeMethod(
                    this, [this] { requestUpdate(); }, Qt::QueuedConnection);
        });
}

TrayManager::~TrayManager() = default;

void TrayManager::requestUpdate() {
    if (running_) {
        pending_ = true;
        return;
    }
    startDrain();
}

void TrayManager::startDrain() {
    running_ = true;
    reportingTrayTask(drain());
}

QCoro::Task<void> TrayManager::drain() {
    const Alive alive = lifetime_.alive();
    do {
        pending_ = false;
        std::shared_ptr<SystemAction> system = container_.controller(systemActionProvider);
        std::exception_ptr failure;
        try {
            QCoro::Task<void> rebuilding = system->updateTray();
            co_await rebuilding;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (alive) {
                running_ = false;
                if (pending_)
                    startDrain();
            }
            reportTrayFailure(failure);
            co_return;
        }
        // Unmounted: nothing is left to keep up to date.
        co_await alive;
    } while (pending_);
    running_ = false;
}

void TrayManager::handleTrayEvent(TrayEvent event) {
    switch (event) {
    case TrayEvent::iconActivated:
        reportingTrayTask(window().show());
        break;
    case TrayEvent::menuRequested:
        reportingTrayTask(tray().openMenu());
        break;
    case TrayEvent::menuItemSelected:
        // The plugin has already run the entry's own command.
        break;
    }
}

} // namespace veltrin
