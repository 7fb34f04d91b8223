/*
 * Carries out "window" channel calls on a real QWindow and reports that window's changes back as
 * events. Calls enter through handle() and are matched by name in answer(); Qt signals and the
 * event filter feed send(), which posts "onEvent". The two paths meet in closing: with prevention
 * on, the filter turns a close into an event, and the application's later "close" call raises
 * closing_ so that the filter lets it pass. State changes are found by comparing the window's
 * states with lastState_. The screen queries used for centring are answered here from Qt's screen
 * list.
 */
#include "plugins/window/host/window_host.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>

namespace veltrin {

namespace {

// The size is that of the whole screen, while the visible part comes from availableGeometry(),
// which leaves out areas such as panels where the platform reports them.
Display displayOf(const QScreen *screen) {
    Display display;
    display.size = screen->geometry().size();
    display.visiblePosition = QPointF(screen->availableGeometry().topLeft());
    display.visibleSize = QSizeF(screen->availableGeometry().size());
    display.scaleFactor = screen->devicePixelRatio();
    return display;
}

// Must use the same channel name as the client half, since the name is what joins the two.
MethodChannel &hostChannel() { return MethodChannel::named(QStringLiteral("window")); }

// A missing key gives 0, so callers for whom 0 would be wrong test contains() first.
double numberArgument(const QVariantMap &map, const char *key) { return map.value(QLatin1String(key)).toDouble(); }

} // namespace

Display QtScreenGeometry::primaryDisplay() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Qt returns null when no screen is connected. allDisplays() gives an empty list in that case
    // instead of throwing.
    if (!screen)
        throw PlatformException(QStringLiteral("no_screen"), QStringLiteral("no primary screen"));
    return displayOf(screen);
}

QList<Display> QtScreenGeometry::allDisplays() {
    QList<Display> displays;
    for (const QScreen *screen : QGuiApplication::screens())
        displays.append(displayOf(screen));
    return displays;
}

QPointF QtScreenGeometry::cursorScreenPoint() { return QCursor::pos(); }

// The window must not be null, as it is used at once. All connections have this as their context,
// so Qt drops them when the host is destroyed.
WindowHost::WindowHost(QWindow *window, QObject *parent) : QObject(parent), window_(window) {
    window->installEventFilter(this);
    // Starts from the real state, so a window that is already maximized does not report maximize
    // at the first unrelated change.
    lastState_ = window->windowStates();
    connect(window, &QWindow::visibleChanged, this,
            [this](bool visible) { send(visible ? WindowEvent::show : WindowEvent::hide); });
    connect(window, &QWindow::activeChanged, this,
            [this] { send(window_ && window_->isActive() ? WindowEvent::focus : WindowEvent::blur); });
    connect(window, &QWindow::windowStateChanged, this, &WindowHost::onStateChanged);
    // Each changed property sends its own event: a move from (10, 10) to (20, 30) sends two, and a
    // move along one axis sends one.
    const auto moved = [this] { send(WindowEvent::geometryChanged); };
    connect(window, &QWindow::xChanged, this, moved);
    connect(window, &QWindow::yChanged, this, moved);
    connect(window, &QWindow::widthChanged, this, moved);
    connect(window, &QWindow::heightChanged, this, moved);
    hostChannel().setNativeHandler([this](MethodCall call) { return handle(std::move(call)); });
}

// The handler captures this, so it has to leave the channel before the host is gone.
WindowHost::~WindowHost() { hostChannel().setNativeHandler({}); }

void WindowHost::send(WindowEvent event) {
    // Not awaited: the application answers each event with null.
    QVariantMap arguments{{QStringLiteral("name"), windowEventWireName(event)}};
    // Dropping the task does not cancel the call; a QCoro coroutine runs on after its Task object
    // is destroyed.
    QCoro::Task<QVariant> sent = hostChannel().invokeFromNative(QStringLiteral("onEvent"), arguments);
    Q_UNUSED(sent);
}

// The signal's argument holds a single state, so it is ignored and the full set is read from the
// window. Going from {maximized} to {full screen} sends enterFullScreen and then unmaximize.
void WindowHost::onStateChanged(Qt::WindowState) {
    if (!window_)
        return;
    const Qt::WindowStates now = window_->windowStates();
    const Qt::WindowStates before = lastState_;
    // Stored before anything is sent, so a state change set off by a listener is compared with the
    // new state and not reported twice.
    lastState_ = now;
    const auto was = [&](Qt::WindowState s) { return before.testFlag(s); };
    const auto is = [&](Qt::WindowState s) { return now.testFlag(s); };
    if (is(Qt::WindowFullScreen) && !was(Qt::WindowFullScreen))
        send(WindowEvent::enterFullScreen);
    if (!is(Qt::WindowFullScreen) && was(Qt::WindowFullScreen))
        send(WindowEvent::leaveFullScreen);
    if (is(Qt::WindowMaximized) && !was(Qt::WindowMaximized))
        send(WindowEvent::maximize);
    if (!is(Qt::WindowMaximized) && was(Qt::WindowMaximized))
        send(WindowEvent::unmaximize);
    if (is(Qt::WindowMinimized) && !was(Qt::WindowMinimized))
        send(WindowEvent::minimize);
    if (!is(Qt::WindowMinimized) && was(Qt::WindowMinimized))
        send(WindowEvent::restore);
}

bool WindowHost::eventFilter(QObject *watched, QEvent *event) {
    // closing_ is true only while answer() is inside w.close(), which tells the application's own
    // close from the user's.
    if (watched == window_ && event->type() == QEvent::Close && preventClose_ && !closing_) {
        // The close button asks the application instead of closing.
        event->ignore();
        send(WindowEvent::close);
        // Returning true keeps the event from the window, whose own handling would go on to close
        // it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void WindowHost::setFlag(Qt::WindowType flag, bool on) {
    // An unchanged flag is left alone, so repeating a request does not touch the native window.
    if (window_->flags().testFlag(flag) == on)
        return;
    window_->setFlag(flag, on);
}

// As a coroutine it stores what answer() throws in the task, where the caller meets it on
// awaiting. The call is held by value for as long as the coroutine runs.
QCoro::Task<QVariant> WindowHost::handle(MethodCall call) { co_return answer(call.method, call.arguments); }

QVariant WindowHost::answer(const QString &method, const QVariant &arguments) {
    // The QPointer turns null when the window is destroyed, so from then on every method fails,
    // "ensureInitialized" included.
    if (!window_)
        throw PlatformException(QStringLiteral("no_window"), QStringLiteral("the window is gone"));
    QWindow &w = *window_;
    // Null arguments become an empty map, and absent values then read as false, 0 or empty text.
    const QVariantMap args = arguments.toMap();
    if (method == QStringLiteral("ensureInitialized"))
        return {};
    if (method == QStringLiteral("setTitleBarStyle")) {
        setFlag(Qt::FramelessWindowHint, args.value(QStringLiteral("style")).toString() == QStringLiteral("hidden"));
        return {};
    }
    if (method == QStringLiteral("setPreventClose")) {
        preventClose_ = args.value(QStringLiteral("value")).toBool();
        return {};
    }
    if (method == QStringLiteral("setBounds")) {
        // Each pair is applied only when both of its keys are present. Centring can give halves,
        // which qRound() settles: an 801 wide window on a 1920 wide area gets 559.5 and is placed
        // at 560.
        if (args.contains(QStringLiteral("width")) && args.contains(QStringLiteral("height")))
            w.resize(qRound(numberArgument(args, "width")), qRound(numberArgument(args, "height")));
        if (args.contains(QStringLiteral("x")) && args.contains(QStringLiteral("y")))
            w.setFramePosition(QPoint(qRound(numberArgument(args, "x")), qRound(numberArgument(args, "y"))));
        return {};
    }
    if (method == QStringLiteral("setMinimumSize")) {
        w.setMinimumSize(QSize(qRound(numberArgument(args, "width")), qRound(numberArgument(args, "height"))));
        return {};
    }
    if (method == QStringLiteral("show")) {
        // showNormal() clears the minimized state, which onStateChanged() then reports as restore.
        if (w.windowStates().testFlag(Qt::WindowMinimized))
            w.showNormal();
        else
            w.show();
        if (!args.value(QStringLiteral("inactive")).toBool())
            w.requestActivate();
        return {};
    }
    if (method == QStringLiteral("hide")) {
        w.hide();
        return {};
    }
    if (method == QStringLiteral("focus")) {
        w.raise();
        w.requestActivate();
        return {};
    }
    if (method == QStringLiteral("close")) {
        // Lets the close event raised by this call through the filter even with preventClose_ set;
        // it is reset straight after so that the next user close asks again.
        closing_ = true;
        w.close();
        closing_ = false;
        return {};
    }
    if (method == QStringLiteral("minimize")) {
        w.showMinimized();
        return {};
    }
    if (method == QStringLiteral("maximize")) {
        w.showMaximized();
        return {};
    }
    if (method == QStringLiteral("unmaximize") || method == QStringLiteral("setFullScreen")) {
        // showNormal() also shows a hidden window and clears other states, so it runs only when
        // the state to be left is set. The value sent with "setFullScreen" is not read.
        if (method == QStringLiteral("unmaximize") ? w.windowStates().testFlag(Qt::WindowMaximized)
                                                   : w.windowStates().testFlag(Qt::WindowFullScreen))
            w.showNormal();
        return {};
    }
    if (method == QStringLiteral("setSkipTaskbar")) {
        // X11 task bars list only mapped windows, and the application hides
        // the window whenever it leaves the task bar; the flag is kept for
        // the query side.
        skipTaskbar_ = args.value(QStringLiteral("value")).toBool();
        return {};
    }
    if (method == QStringLiteral("setAlwaysOnTop")) {
        setFlag(Qt::WindowStaysOnTopHint, args.value(QStringLiteral("value")).toBool());
        return {};
    }
    if (method == QStringLiteral("startDragging")) {
        w.startSystemMove();
        return {};
    }
    if (method == QStringLiteral("setRoundedCorners"))
        return {}; // The compositor draws the corners of X11 and Wayland windows.
    if (method == QStringLiteral("getBounds")) {
        // The position includes the frame and the size does not, matching setFramePosition() and
        // resize() in "setBounds", so bounds read here can be sent back unchanged.
        const QPoint position = w.framePosition();
        return QVariantMap{{QStringLiteral("x"), double(position.x())},
                           {QStringLiteral("y"), double(position.y())},
                           {QStringLiteral("width"), double(w.width())},
                           {QStringLiteral("height"), double(w.height())}};
    }
    // The queries read the window itself rather than lastState_, so they don't depend on a signal
    // having arrived.
    if (method == QStringLiteral("isVisible"))
        return w.isVisible();
    if (method == QStringLiteral("isMinimized"))
        return w.windowStates().testFlag(Qt::WindowMinimized);
    if (method == QStringLiteral("isMaximized"))
        return w.windowStates().testFlag(Qt::WindowMaximized);
    if (method == QStringLiteral("isFullScreen"))
        return w.windowStates().testFlag(Qt::WindowFullScreen);
    if (method == QStringLiteral("isAlwaysOnTop"))
        return w.flags().testFlag(Qt::WindowStaysOnTopHint);
    // Reached by any name not matched above; a new channel method needs its branch before this
    // line.
    throw MethodNotImplemented(method);
}

} // namespace veltrin
