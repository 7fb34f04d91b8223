/*
 * Answers the desktop window's events: closing and exit go to the system action, while changes of
 * shape adjust the corners and decide when the window's normal geometry is recorded. Leaving the
 * maximized or full-screen state schedules a capture after a delay; entering one, or minimizing,
 * cancels it. The generation counter links the timer with the awaited capture, so a result that
 * has been overtaken is thrown away. A separate settings listener carries out changes of launch at
 * login.
 */
#include "veltrin/managers/window_manager.h"

#include "veltrin/actions/store_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/desktop/auto_launch.h"
#include "veltrin/desktop/window_service.h"
#include "veltrin/state/settings_cells.h"

#include <QTimer>

namespace veltrin {

namespace {

const TaskTag kAutoLaunchTag{QStringLiteral("autoLaunch")};

// A window command nobody awaits: its failure is logged, never lost.
QCoro::Task<void> reportWindowCommandFailure(QCoro::Task<void> task, QString what) {
    try {
        co_await task;
    } catch (const LifetimeEnded &) {
        // Its owner went first: nothing failed.
    } catch (const std::exception &error) {
        commonPrint().log(what + QStringLiteral(" failed: ") + compactError(error), LogLevel::error);
    }
}

} // namespace

WindowManager::WindowManager(StateContainer &container, QObject *parent) : QObject(parent), container_(container) {
    // Start-up applies launch at login itself: only later changes count.
    autoLaunchSetting_ = container_.listen(
        appSettingProvider.select([](const AppSettingProps &p) { return p.autoLaunch(); }),
        [this](const std::optional<bool> &previous, const bool &next) {
            if (!previous || *previous == next)
                return;
            // Debounced: switching on and off again within the quiet time applies the last value
            // alone.
            debouncer().call(
                kAutoLaunchTag, [next]() -> QCoro::Task<void> { return autoLaunch().updateStatus(next); },
                autoLaunchQuiet_);
        });
    desktopWindow().addListener(this);
}

WindowManager::~WindowManager() {
    invalidateWindowGeometryCapture();
    // The desktop window was given a pointer to this object, so it must be taken back before the
    // object goes.
    desktopWindow().removeListener(this);
}

void WindowManager::onWindowClose() {
    auto system = container_.controller(systemActionProvider);
    reportWindowCommandFailure(system->handleClose(true), QStringLiteral("Window close"));
}

void WindowManager::onWindowMaximize() {
    invalidateWindowGeometryCapture();
    reportWindowCommandFailure(desktopWindow().setRoundedCorners(false), QStringLiteral("Window corners"));
}

void WindowManager::onWindowUnmaximize() {
    reportWindowCommandFailure(desktopWindow().setRoundedCorners(true), QStringLiteral("Window corners"));
    scheduleWindowGeometryCapture();
}

void WindowManager::onWindowMinimize() {
    invalidateWindowGeometryCapture();
    container_.controller(storeActionProvider)->savePreferencesDebounce();
}

void WindowManager::onWindowEnterFullScreen() { invalidateWindowGeometryCapture(); }

void WindowManager::onWindowLeaveFullScreen() { scheduleWindowGeometryCapture(); }

void WindowManager::onWindowShouldTerminate() {
    auto system = container_.controller(systemActionProvider);
    reportWindowCommandFailure(system->handleExit(), QStringLiteral("Exit"));
}

void WindowManager::onWindowActivate() { reportWindowCommandFailure(window().show(), QStringLiteral("Window show")); }

void WindowManager::onWindowZoom() {
    container_.controller(appSettingProvider)->update([](AppSettingProps setting) {
        return setting.copyWith({.menuBarMode = true});
    });
}

void WindowManager::scheduleWindowGeometryCapture() {
    // Each request restarts the delay under a new number. If the first takes 5 and a second comes
    // before the delay is over, the first timer is stopped and the capture runs with 6.
    const qint64 generation = ++generation_;
    if (captureTimer_) {
        captureTimer_->stop();
        captureTimer_->deleteLater();
    }
    captureTimer_ = new QTimer(this);
    captureTimer_->setSingleShot(true);
    connect(captureTimer_, &QTimer::timeout, this, [this, generation] {
        // Deleted later, not here, since the timer is still emitting this signal; the pointer is
        // cleared so the next request does not touch it.
        captureTimer_->deleteLater();
        captureTimer_ = nullptr;
        captureWindowGeometry(generation);
    });
    captureTimer_->start(captureDelay_);
}

void WindowManager::invalidateWindowGeometryCapture() {
    // Counts up even without a waiting timer: a capture already under way holds the old number and
    // will drop its result.
    ++generation_;
    if (captureTimer_) {
        captureTimer_->stop();
        captureTimer_->deleteLater();
        captureTimer_ = nullptr;
    }
}

QCoro::Task<void> WindowManager::captureWindowGeometry(qint64 generation) {
    const Alive alive = lifetime_.alive();
    try {
        QCoro::Task<std::optional<WindowProps>> capturing =
            window().captureNormalGeometry(container_.read(windowSettingProvider));
        const std::optional<WindowProps> geometry = co_await capturing;
        // Must come before generation_ is read, because that member is gone with the manager.
        co_await alive;
        // A different number means the window has since been maximized, minimized or made full
        // screen, or a newer capture was scheduled. An empty result stores nothing either.
        if (generation_ != generation || !geometry)
            co_return;
        container_.controller(windowSettingProvider)->setValue(*geometry);
    } catch (const std::exception &error) {
        // A failed capture leaves the stored geometry as it was.
        commonPrint().log(QStringLiteral("Window geometry capture failed: ") + compactError(error), LogLevel::warning);
    }
}

} // namespace veltrin
