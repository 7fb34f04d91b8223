/*
 * Places the main window at start-up and turns show, hide and toggle calls into ordered native
 * steps. init prepares the native window and hands the saved geometry to placeWindow, which uses
 * the free functions to choose between a restored, a fitted and a size-only placement.
 * captureNormalGeometry goes the other way and yields the props a later placement can read,
 * including the scale that belongs to the position. Visibility calls share one controller, created
 * on first use. Before init, a plain window can be shown with a close listener that this service
 * keeps alive.
 */
#include "veltrin/desktop/window_service.h"

#include "veltrin/common/logger.h"
#include "veltrin/desktop/url_schemes.h"

#include <cmath>
#include <unistd.h>

namespace veltrin {

QRectF workAreaOf(const Display &display) {
    return {display.visiblePosition.value_or(QPointF(0, 0)), display.visibleSize.value_or(display.size)};
}

// A 1366 x 728 area gives 450 x 655.2: the default width fits, while the height is cut to nine
// tenths of the area.
QSizeF fittedWindowSize(const QRectF &area) {
    return {std::min(kDefaultWindowSize.width(), kFittedSizeFactor * area.width()),
            std::min(kDefaultWindowSize.height(), kFittedSizeFactor * area.height())};
}

// A 450 wide window in a 1920 wide area starting at 0 gets x = 735. For a window wider than the
// area the negative slack counts as 0, so it starts at the left edge.
QPointF topOfWorkArea(const QRectF &area, const QSizeF &size) {
    return {area.left() + std::max(area.width() - size.width(), 0.0) / 2, area.top()};
}

// The saved position is multiplied by the scale it was saved with, compared with the displays in
// scaled pixels and divided by the present scale. A left of 100 saved at scale 2 comes back as 200
// at scale 1. The present scale must not be 0.
std::optional<QPointF> restoredWindowPosition(const WindowProps &props, const QList<Display> &displays,
                                              double windowScale) {
    if (!props.left() || !props.top())
        return std::nullopt;
    const double s = props.scale().value_or(windowScale);
    const QSizeF size = props.size();
    const QPointF saved = QPointF(*props.left(), *props.top()) * s;
    // With a saved point of (100, 50), size 450 x 900 and s = 2, the probe is (200, 100) + (225,
    // 16) x 2 = (650, 132).
    const QPointF probe = saved + QPointF(size.width() / 2, std::min(size.height(), kTitleStripHeight) / 2) * s;
    for (const Display &display : displays) {
        // workAreaOf would put a display without a visible origin at (0, 0), where it could match
        // a window saved for another screen.
        if (!display.visiblePosition)
            continue;
        const QRectF area = workAreaOf(display);
        const double factor = display.scaleFactor.value_or(1.0);
        const QRectF scaled(area.topLeft() * factor, area.size() * factor);
        // The right and bottom edges are exclusive, so a probe on the border of two adjoining
        // displays matches just one of them.
        if (probe.x() >= scaled.left() && probe.x() < scaled.right() && probe.y() >= scaled.top() &&
            probe.y() < scaled.bottom())
            return saved / windowScale;
    }
    return std::nullopt;
}

// ---- visibility queue

QCoro::Task<void> WindowVisibilityController::show() { return enqueue(Request::show); }
QCoro::Task<void> WindowVisibilityController::hide() { return enqueue(Request::hide); }
QCoro::Task<void> WindowVisibilityController::toggle() { return enqueue(Request::toggle); }

QCoro::Task<void> WindowVisibilityController::enqueue(Request request) {
    // Only the kind of request is captured; the direction of a toggle is settled in run, when its
    // turn comes.
    return queue_.run([this, request] { return run(request); });
}

QCoro::Task<void> WindowVisibilityController::showSteps() {
    QCoro::Task<void> shown = steps_.show();
    // An exception here leaves the taskbar flag as it was and reaches the caller of this request.
    co_await shown;
    QCoro::Task<void> listed = steps_.setSkipTaskbar(false);
    co_await listed;
}

QCoro::Task<void> WindowVisibilityController::hideSteps() {
    QCoro::Task<void> hidden = steps_.hide();
    co_await hidden;
    QCoro::Task<void> unlisted = steps_.setSkipTaskbar(true);
    co_await unlisted;
}

QCoro::Task<void> WindowVisibilityController::run(Request request) {
    bool showing = request == Request::show;
    if (request == Request::toggle) {
        // Visibility is read after earlier requests have finished, so two quick toggles on a
        // hidden window show it and then hide it again.
        QCoro::Task<bool> asked = steps_.isVisible();
        showing = !(co_await asked);
    }
    if (showing) {
        QCoro::Task<void> steps = showSteps();
        co_await steps;
    } else {
        QCoro::Task<void> steps = hideSteps();
        co_await steps;
    }
}

// ---- window service

Window &Window::instance() {
    static Window service;
    return service;
}

double Window::windowScale() const { return windowScale_ ? windowScale_() : 1.0; }

WindowVisibilityController &Window::visibility() {
    if (!visibility_) {
        WindowVisibilityController::Steps steps;
        // This lambda is a coroutine without captures, so nothing it uses can die with the lambda
        // object while it is suspended.
        steps.show = []() -> QCoro::Task<void> {
            QCoro::Task<void> shown = desktopWindow().show();
            co_await shown;
            QCoro::Task<void> focused = desktopWindow().focus();
            co_await focused;
        };
        steps.hide = [] { return desktopWindow().hide(); };
        steps.isVisible = [] { return desktopWindow().isVisible(); };
        steps.setSkipTaskbar = [](bool value) { return desktopWindow().setSkipTaskbar(value); };
        visibility_ = std::make_unique<WindowVisibilityController>(std::move(steps));
    }
    return *visibility_;
}

QCoro::Task<void> Window::show() { return visibility().show(); }
QCoro::Task<void> Window::hide() { return visibility().hide(); }
QCoro::Task<void> Window::toggle() { return visibility().toggle(); }

// The steps run strictly in turn and an exception from one skips the rest. props is taken by value
// because a reference could dangle while the coroutine is suspended.
QCoro::Task<void> Window::init(WindowProps props) {
    if (registerSchemes_) {
        QCoro::Task<void> registered = registerSchemes_();
        co_await registered;
    } else {
        QCoro::Task<void> registered = protocol().registerSchemes();
        co_await registered;
    }
    QCoro::Task<void> initialised = desktopWindow().ensureInitialized();
    co_await initialised;
    QCoro::Task<void> styled = desktopWindow().setTitleBarStyle(TitleBarStyle::hidden);
    co_await styled;
    QCoro::Task<void> placed = placeWindow(props);
    co_await placed;
    QCoro::Task<void> guarded = desktopWindow().setPreventClose();
    co_await guarded;
}

QCoro::Task<void> Window::resize(QSizeF size) {
    // The minimum never exceeds the requested size: 300 x 500 gives a minimum of 300 x 400. It is
    // set before the bounds so that an earlier, larger minimum does not stand in the way.
    const QSizeF minimum(std::min(size.width(), kMinimumSizeCeiling.width()),
                         std::min(size.height(), kMinimumSizeCeiling.height()));
    QCoro::Task<void> limited = desktopWindow().setMinimumSize(minimum);
    co_await limited;
    QCoro::Task<void> sized = desktopWindow().setBounds(std::nullopt, size);
    co_await sized;
}

QCoro::Task<void> Window::placeWindow(WindowProps props) {
    // Set before any screen query, so captureNormalGeometry records positions from here on, even
    // when the screens turn out to be unavailable.
    placing_ = true;
    QList<Display> displays;
    QRectF area;
    // co_await is not allowed inside a catch block, so the handler leaves this flag and the
    // fallback runs after it.
    bool screensKnown = true;
    try {
        displays = screenGeometry().allDisplays();
        area = workAreaOf(screenGeometry().primaryDisplay());
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("screen geometry unavailable: ") + compactError(error), LogLevel::warning);
        screensKnown = false;
    }
    if (!screensKnown) {
        // The position is left to the native window.
        QCoro::Task<void> sized = resize(props.size());
        co_await sized;
        co_return;
    }
    if (const std::optional<QPointF> restored = restoredWindowPosition(props, displays, windowScale())) {
        QCoro::Task<void> sized = resize(props.size());
        co_await sized;
        QCoro::Task<void> moved = desktopWindow().setBounds(*restored, std::nullopt);
        co_await moved;
        co_return;
    }
    QSizeF size = fittedWindowSize(area);
    // A saved size whose position could not be restored is only cut to the work area: 500 x 1200
    // in 1920 x 1040 becomes 500 x 1040, placed at x = 710.
    if (const std::optional<QSizeF> saved = props.savedSize())
        size = QSizeF(std::min(saved->width(), area.width()), std::min(saved->height(), area.height()));
    QCoro::Task<void> sized = resize(size);
    co_await sized;
    QCoro::Task<void> moved = desktopWindow().setBounds(topOfWorkArea(area, size), std::nullopt);
    co_await moved;
}

QCoro::Task<std::optional<WindowProps>> Window::captureNormalGeometry(WindowProps props) {
    QCoro::Task<bool> maximized = desktopWindow().isMaximized();
    const bool isMaximized = co_await maximized;
    QCoro::Task<bool> fullScreen = desktopWindow().isFullScreen();
    const bool isFullScreen = co_await fullScreen;
    QCoro::Task<bool> minimized = desktopWindow().isMinimized();
    const bool isMinimized = co_await minimized;
    // Bounds read in one of these states are not the normal ones and would overwrite the saved
    // geometry.
    if (isMaximized || isFullScreen || isMinimized)
        co_return std::nullopt;
    QCoro::Task<QRectF> asked = desktopWindow().getBounds();
    const QRectF bounds = co_await asked;
    const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    if (!positive(bounds.width()) || !positive(bounds.height()))
        co_return std::nullopt;
    std::optional<double> left = props.left();
    std::optional<double> top = props.top();
    std::optional<double> scale = props.scale();
    // Until placement has started the window's position means nothing yet, so the one from props
    // is kept. Position and scale change together because restoredWindowPosition needs the scale
    // the position was measured at.
    if (std::isfinite(bounds.left()) && std::isfinite(bounds.top()) && placing_) {
        left = bounds.left();
        top = bounds.top();
        scale = windowScale();
    }
    WindowProps captured =
        props.copyWith({.width = bounds.width(), .height = bounds.height(), .top = top, .left = left, .scale = scale});
    co_return captured;
}

QCoro::Task<void> Window::showBeforeInit() {
    try {
        QCoro::Task<void> initialised = desktopWindow().ensureInitialized();
        co_await initialised;
        QCoro::Task<void> guarded = desktopWindow().setPreventClose();
        co_await guarded;
        QCoro::Task<void> styled = desktopWindow().setTitleBarStyle(TitleBarStyle::normal);
        co_await styled;
        // A window that is already visible keeps its size, place and focus.
        QCoro::Task<bool> asked = desktopWindow().isVisible();
        if (co_await asked)
            co_return;
        QCoro::Task<void> sized = desktopWindow().setBounds(std::nullopt, kInitFailureWindowSize);
        co_await sized;
        QCoro::Task<void> centred = desktopWindow().setAlignment();
        co_await centred;
        QCoro::Task<void> shown = desktopWindow().show();
        co_await shown;
        QCoro::Task<void> focused = desktopWindow().focus();
        co_await focused;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("show window before init failed ") + compactError(error), LogLevel::warning);
    }
}

namespace {

// Forwards the native close event to a function, which must not be empty since calling an empty
// std::function throws.
class InitFailureWindowListener : public WindowListener {
public:
    explicit InitFailureWindowListener(std::function<void()> action) : action_(std::move(action)) {}
    void onWindowClose() override { action_(); }

private:
    std::function<void()> action_;
};

} // namespace

QCoro::Task<std::function<void()>> Window::holdBeforeInit(std::function<void()> onClose) {
    auto listener = std::make_shared<InitFailureWindowListener>(std::move(onClose));
    holdListeners_.append(listener);
    // The plugin gets a raw pointer, so holdListeners_ owns the listener. It is registered before
    // the window is shown so that an early close is not missed.
    desktopWindow().addListener(listener.get());
    QCoro::Task<void> shown = showBeforeInit();
    co_await shown;
    // A weak reference makes a second release harmless: once the list has dropped the listener,
    // lock returns null.
    std::weak_ptr<WindowListener> held = listener;
    std::function<void()> release = [this, held] {
        if (const std::shared_ptr<WindowListener> l = held.lock()) {
            desktopWindow().removeListener(l.get());
            holdListeners_.removeOne(l);
        }
    };
    co_return release;
}

// The release action is discarded, so the close listener stays registered for the rest of the
// process.
QCoro::Task<void> Window::showInitFailure() {
    std::function<void()> action = exitAfterFailure_ ? exitAfterFailure_ : [] { Window::forceExit(); };
    QCoro::Task<std::function<void()>> held = holdBeforeInit(std::move(action));
    co_await held;
}

QCoro::Task<void> Window::close() { return desktopWindow().close(); }

// _exit runs no destructors or exit handlers, so the file logger has to be disposed by hand first.
void Window::forceExit() {
    fileLogger().dispose();
    ::_exit(0);
}

} // namespace veltrin
