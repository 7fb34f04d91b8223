#pragma once

// The application's window service: places the main window at start-up
// from the saved geometry, captures its normal geometry for saving, shows,
// hides and toggles it through one serial queue, and shows a plain window
// before the interface exists. It reaches the native window only through
// the window plugin and the screens through the screen-geometry service.

#include "plugins/window/desktop_window.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/settings/appearance_settings.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

inline constexpr QSizeF kDefaultWindowSize{450, 900};
inline constexpr double kFittedSizeFactor = 0.9;
inline constexpr QSizeF kMinimumSizeCeiling{380, 400};
inline constexpr double kTitleStripHeight = 32;
inline constexpr QSizeF kInitFailureWindowSize{680, 580};

// The rectangle at the display's visible origin (else (0, 0)) with its
// visible size (else its full size).
QRectF workAreaOf(const Display &display);
// min(450, 0.9 x area width) x min(900, 0.9 x area height).
QSizeF fittedWindowSize(const QRectF &area);
// Horizontally centred at the top of the area (never left of it).
QPointF topOfWorkArea(const QRectF &area, const QSizeF &size);
// The saved position carried over to the present scale, when the middle of
// the saved window's title strip still lies on a display; else nothing.
std::optional<QPointF> restoredWindowPosition(const WindowProps &props, const QList<Display> &displays,
                                              double windowScale);

// Show, hide and toggle requests, one at a time in request order. A failing
// request fails only its own caller; later requests still run.
class WindowVisibilityController {
public:
    struct Steps {
        std::function<QCoro::Task<void>()> show;
        std::function<QCoro::Task<void>()> hide;
        std::function<QCoro::Task<bool>()> isVisible;
        std::function<QCoro::Task<void>(bool)> setSkipTaskbar;
    };

    explicit WindowVisibilityController(Steps steps) : steps_(std::move(steps)) {}

    QCoro::Task<void> show();
    QCoro::Task<void> hide();
    QCoro::Task<void> toggle();

private:
    enum class Request { show, hide, toggle };
    QCoro::Task<void> enqueue(Request request);
    QCoro::Task<void> run(Request request);
    QCoro::Task<void> showSteps();
    QCoro::Task<void> hideSteps();

    Steps steps_;
    SerialTaskScheduler queue_;
};

class Window {
public:
    // The one window service of the process (the global `window`).
    static Window &instance();

    // Start-up placement: URL schemes, native initialisation, the hidden
    // title bar, placement from `props`, close prevention. Does not show.
    QCoro::Task<void> init(WindowProps props);
    QCoro::Task<void> placeWindow(WindowProps props);

    QCoro::Task<void> show();
    QCoro::Task<void> hide();
    QCoro::Task<void> toggle();

    // The window's normal geometry as a copy of `props`, or nothing while
    // it is maximised, full screen or minimised or has no size.
    QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps props);

    // A plain window with the system title bar before the interface is
    // ready; never fails.
    QCoro::Task<void> showBeforeInit();
    // Shows that window; closing it runs `onClose` until the returned
    // release action runs.
    QCoro::Task<std::function<void()>> holdBeforeInit(std::function<void()> onClose);
    // The window of the start-up failure: closing it always ends the process.
    QCoro::Task<void> showInitFailure();

    QCoro::Task<void> close();
    [[noreturn]] static void forceExit();

    // The device-pixel ratio of the application's view (1 without a view).
    double windowScale() const;
    void setWindowScaleSource(std::function<double()> source) { windowScale_ = std::move(source); }
    // The program entry's exit after a start-up failure (default: forceExit).
    void setExitAfterFailure(std::function<void()> action) { exitAfterFailure_ = std::move(action); }
    // The URL-scheme registration of `init` (default: the desktop entry).
    void setSchemeRegistration(std::function<QCoro::Task<void>()> step) { registerSchemes_ = std::move(step); }

    bool placementStarted() const { return placing_; }
    WindowVisibilityController &visibility();

    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

private:
    Window() = default;
    QCoro::Task<void> resize(QSizeF size);

    bool placing_ = false;
    std::unique_ptr<WindowVisibilityController> visibility_;
    std::function<double()> windowScale_;
    std::function<void()> exitAfterFailure_;
    std::function<QCoro::Task<void>()> registerSchemes_;
    QList<std::shared_ptr<WindowListener>> holdListeners_;
};

inline Window &window() { return Window::instance(); }

} // namespace veltrin
