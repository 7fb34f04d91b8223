#pragma once

// Reacts to the native window's events: records the window's normal
// geometry shortly after it leaves the maximised or full-screen state,
// turns the curved corners off while maximised, routes close, terminate and
// activate to the application's close, exit and show commands, saves the
// settings when the window is minimised and keeps launch at login in step
// with its setting.

#include "plugins/window/desktop_window.h"
#include "veltrin/cells/cells.h"
#include "veltrin/common/lifetime.h"

#include <QObject>
#include <chrono>
#include <qcoro/qcorotask.h>

class QTimer;

namespace veltrin {

class WindowManager : public QObject, private WindowListener {
public:
    // How long after leaving maximised or full screen the geometry is read.
    static constexpr std::chrono::milliseconds kCaptureDelay{120};
    // Quiet period before launch at login follows its setting.
    static constexpr std::chrono::milliseconds kAutoLaunchQuiet{600};

    explicit WindowManager(StateContainer &container, QObject *parent = nullptr);
    ~WindowManager() override;

    void setCaptureDelayForTesting(std::chrono::milliseconds delay) { captureDelay_ = delay; }
    void setAutoLaunchQuietForTesting(std::chrono::milliseconds quiet) { autoLaunchQuiet_ = quiet; }

    // The number of the newest capture request; a capture that finishes
    // under an older one is dropped.
    qint64 captureGeneration() const { return generation_; }
    // A capture waits for its delay.
    bool captureIsPending() const { return captureTimer_ != nullptr; }

private:
    void onWindowClose() override;
    void onWindowMaximize() override;
    void onWindowUnmaximize() override;
    void onWindowMinimize() override;
    void onWindowEnterFullScreen() override;
    void onWindowLeaveFullScreen() override;
    void onWindowShouldTerminate() override;
    void onWindowActivate() override;
    void onWindowZoom() override;

    void scheduleWindowGeometryCapture();
    void invalidateWindowGeometryCapture();
    // Runs detached; its wait may outlast the manager.
    QCoro::Task<void> captureWindowGeometry(qint64 generation);

    StateContainer &container_;
    QTimer *captureTimer_ = nullptr;
    qint64 generation_ = 0;
    std::chrono::milliseconds captureDelay_ = kCaptureDelay;
    std::chrono::milliseconds autoLaunchQuiet_ = kAutoLaunchQuiet;
    CellSubscription autoLaunchSetting_;
    Lifetime lifetime_;
};

} // namespace veltrin
