/*
 * Turns window operations into messages on the "window" channel and channel events into listener
 * callbacks, and works out where a centred window goes. Commands run through call(), which drops
 * the answer; queries run through invoke(), which rejects a null answer, and are then converted.
 * In the other direction, the handler set in the constructor takes "onEvent" calls, looks up the
 * wire name and hands the event to dispatch(). Centring joins both: setAlignment() asks for the
 * size over the channel, reads displays and pointer from the installed ScreenGeometry and sends
 * back only a position.
 */
#include "plugins/window/desktop_window.h"

#include "plugins/channel/method_channel.h"

#include <QVariantMap>
#include <cmath>

namespace veltrin {

// Both directions use this table: WindowHost writes names with windowEventWireName() and
// handleMethodCall() reads them with windowEventFromWireName(), so a changed spelling stays
// matched on both sides.
VELTRIN_ENUM_TABLE(TitleBarStyle)
VELTRIN_ENUM_TABLE(WindowEvent, wire(WindowEvent::geometryChanged, "geometry-changed"),
                   wire(WindowEvent::enterFullScreen, "enter-full-screen"),
                   wire(WindowEvent::leaveFullScreen, "leave-full-screen"),
                   wire(WindowEvent::shouldTerminate, "should-terminate"))

std::optional<WindowEvent> windowEventFromWireName(const QString &name) { return enumFromWire<WindowEvent>(name); }

QString windowEventWireName(WindowEvent event) { return wireName(event); }

namespace {

// Used while no service is installed, so that screenGeometry() can return a reference and callers
// need no null test; the failure appears at the first query instead.
class NoScreenGeometry : public ScreenGeometry {
    // Being [[noreturn]], it lets the overrides below end without returning a value.
    [[noreturn]] static void fail() {
        throw PlatformException(QStringLiteral("unavailable"), QStringLiteral("no screen-geometry service"));
    }

public:
    Display primaryDisplay() override { fail(); }
    QList<Display> allDisplays() override { fail(); }
    QPointF cursorScreenPoint() override { fail(); }
};

// Hands out a reference to the pointer itself: screenGeometry() reads through it,
// setScreenGeometry() writes through it, and it starts as null whichever runs first.
ScreenGeometry *&installedGeometry() {
    static ScreenGeometry *geometry = nullptr;
    return geometry;
}

MethodChannel &windowChannel() { return MethodChannel::named(QStringLiteral("window")); }

} // namespace

// The pointer is looked up on each call, so a newly installed service counts from the next call
// on. Don't keep the returned reference across a setScreenGeometry().
ScreenGeometry &screenGeometry() {
    static NoScreenGeometry none;
    ScreenGeometry *geometry = installedGeometry();
    return geometry ? *geometry : none;
}

// Takes no ownership: the object must stay alive until another one, or null, is installed. Null
// brings back the failing service.
void setScreenGeometry(ScreenGeometry *geometry) { installedGeometry() = geometry; }

DesktopWindow &DesktopWindow::instance() {
    static DesktopWindow window;
    return window;
}

// Runs when instance() is first called, so listeners get events only after something has asked for
// the window. The handler's captured this stays valid because the one instance is a static that is
// never moved.
DesktopWindow::DesktopWindow() {
    windowChannel().setMethodCallHandler(
        [this](MethodCall call) { return handleMethodCall(std::move(call.method), std::move(call.arguments)); });
}

// Waits for the answer without looking at it; a failure reaches whoever awaits the task. The
// parameters are by value because the coroutine can outlive its caller's locals: setBounds()
// passes a local map and returns before the answer need be there.
QCoro::Task<void> DesktopWindow::call(QString method, QVariantMap arguments) {
    // Without arguments the channel gets a null variant, not an empty map.
    QVariant args = arguments.isEmpty() ? QVariant() : QVariant(arguments);
    QCoro::Task<QVariant> sent = windowChannel().invokeMethod(std::move(method), std::move(args));
    co_await sent;
}

QCoro::Task<QVariant> DesktopWindow::invoke(QString method) {
    // Copied before method is moved into the call, since the error text below still needs it.
    const QString name = method;
    QCoro::Task<QVariant> sent = windowChannel().invokeMethod(std::move(method));
    QVariant answer = co_await sent;
    // Without this check a null answer would convert to false or an empty map and look like a real
    // result.
    if (!answer.isValid() || answer.isNull())
        throw PlatformException(QStringLiteral("bad_result"), name + QStringLiteral(" answered null"));
    co_return answer;
}

QCoro::Task<bool> DesktopWindow::invokeBool(QString method) {
    QCoro::Task<QVariant> asked = invoke(std::move(method));
    const QVariant answer = co_await asked;
    co_return answer.toBool();
}

QCoro::Task<void> DesktopWindow::ensureInitialized() { return call(QStringLiteral("ensureInitialized")); }

QCoro::Task<void> DesktopWindow::setTitleBarStyle(TitleBarStyle style) {
    // The host compares "style" with the text "hidden", so the enumerator's name is part of the
    // protocol.
    return call(QStringLiteral("setTitleBarStyle"),
                {{QStringLiteral("style"), enumName(style)}, {QStringLiteral("windowButtonVisibility"), true}});
}

// Afterwards a press on the close button arrives as onWindowClose() and the window stays open
// until close() is called.
QCoro::Task<void> DesktopWindow::setPreventClose() {
    return call(QStringLiteral("setPreventClose"), {{QStringLiteral("value"), true}});
}

QCoro::Task<void> DesktopWindow::setBounds(std::optional<QPointF> position, std::optional<QSizeF> size) {
    QVariantMap arguments;
    if (position) {
        arguments.insert(QStringLiteral("x"), position->x());
        arguments.insert(QStringLiteral("y"), position->y());
    }
    if (size) {
        arguments.insert(QStringLiteral("width"), size->width());
        arguments.insert(QStringLiteral("height"), size->height());
    }
    return call(QStringLiteral("setBounds"), arguments);
}

QCoro::Task<void> DesktopWindow::setMinimumSize(QSizeF size) {
    return call(QStringLiteral("setMinimumSize"),
                {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}});
}

QCoro::Task<void> DesktopWindow::show() { return call(QStringLiteral("show"), {{QStringLiteral("inactive"), false}}); }
QCoro::Task<void> DesktopWindow::hide() { return call(QStringLiteral("hide")); }
QCoro::Task<void> DesktopWindow::focus() { return call(QStringLiteral("focus")); }
QCoro::Task<void> DesktopWindow::close() { return call(QStringLiteral("close")); }
QCoro::Task<void> DesktopWindow::minimize() { return call(QStringLiteral("minimize")); }
QCoro::Task<void> DesktopWindow::maximize() { return call(QStringLiteral("maximize")); }
QCoro::Task<void> DesktopWindow::unmaximize() { return call(QStringLiteral("unmaximize")); }
// Leaves full screen: the value sent is false, and no method of this class enters it.
QCoro::Task<void> DesktopWindow::setFullScreen() {
    return call(QStringLiteral("setFullScreen"), {{QStringLiteral("value"), false}});
}
QCoro::Task<void> DesktopWindow::setSkipTaskbar(bool value) {
    return call(QStringLiteral("setSkipTaskbar"), {{QStringLiteral("value"), value}});
}
QCoro::Task<void> DesktopWindow::setAlwaysOnTop(bool value) {
    return call(QStringLiteral("setAlwaysOnTop"), {{QStringLiteral("value"), value}});
}
QCoro::Task<void> DesktopWindow::startDragging() { return call(QStringLiteral("startDragging")); }
QCoro::Task<void> DesktopWindow::setRoundedCorners(bool value) {
    return call(QStringLiteral("setRoundedCorners"), {{QStringLiteral("value"), value}});
}

QCoro::Task<QRectF> DesktopWindow::getBounds() {
    QCoro::Task<QVariant> asked = invoke(QStringLiteral("getBounds"));
    const QVariantMap map = (co_await asked).toMap();
    // A key absent from the answer reads as 0, because an invalid variant converts to 0.0.
    const double x = map.value(QStringLiteral("x")).toDouble();
    const double y = map.value(QStringLiteral("y")).toDouble();
    const double width = map.value(QStringLiteral("width")).toDouble();
    const double height = map.value(QStringLiteral("height")).toDouble();
    co_return QRectF(x, y, width, height);
}

QCoro::Task<bool> DesktopWindow::isVisible() { return invokeBool(QStringLiteral("isVisible")); }
QCoro::Task<bool> DesktopWindow::isMinimized() { return invokeBool(QStringLiteral("isMinimized")); }
QCoro::Task<bool> DesktopWindow::isMaximized() { return invokeBool(QStringLiteral("isMaximized")); }
QCoro::Task<bool> DesktopWindow::isFullScreen() { return invokeBool(QStringLiteral("isFullScreen")); }
QCoro::Task<bool> DesktopWindow::isAlwaysOnTop() { return invokeBool(QStringLiteral("isAlwaysOnTop")); }

QCoro::Task<QSizeF> DesktopWindow::getSize() {
    QCoro::Task<QRectF> asked = getBounds();
    const QRectF bounds = co_await asked;
    co_return bounds.size();
}

QCoro::Task<void> DesktopWindow::setAlignment() {
    QCoro::Task<QSizeF> asked = getSize();
    const QSizeF size = co_await asked;
    const QPointF position = calcWindowPosition(size);
    // Leaving the size out makes the host move the window without resizing it.
    QCoro::Task<void> sent = setBounds(position, std::nullopt);
    co_await sent;
}

void DesktopWindow::addListener(WindowListener *listener) { listeners_.append(listener); }

void DesktopWindow::removeListener(WindowListener *listener) { listeners_.removeOne(listener); }

QCoro::Task<QVariant> DesktopWindow::handleMethodCall(QString method, QVariant arguments) {
    // A method other than "onEvent" fails, but a payload that is no map, a name that is no string
    // or an unknown name is dropped and still answered with null.
    if (method != QStringLiteral("onEvent"))
        throw MethodNotImplemented(method + QStringLiteral(" is not an event"));
    if (arguments.typeId() == QMetaType::QVariantMap) {
        const QVariant name = arguments.toMap().value(QStringLiteral("name"));
        if (name.typeId() == QMetaType::QString)
            if (const std::optional<WindowEvent> event = windowEventFromWireName(name.toString()))
                dispatch(*event);
    }
    co_return QVariant();
}

void DesktopWindow::dispatch(WindowEvent event) {
    // Callbacks may add or remove listeners, which would disturb a loop over listeners_ itself. A
    // listener added during the dispatch waits for the next event.
    const QList<WindowListener *> snapshot = listeners_;
    for (WindowListener *listener : snapshot) {
        // Checked against the live list, so a listener that an earlier callback removed, and
        // perhaps destroyed, is not called through its old pointer.
        if (!listeners_.contains(listener))
            continue;
        // There is no default label, so a compiler that checks enum switches can report an event
        // added without a case.
        switch (event) {
        case WindowEvent::close:
            listener->onWindowClose();
            break;
        case WindowEvent::focus:
            listener->onWindowFocus();
            break;
        case WindowEvent::blur:
            listener->onWindowBlur();
            break;
        case WindowEvent::show:
            listener->onWindowShow();
            break;
        case WindowEvent::hide:
            listener->onWindowHide();
            break;
        case WindowEvent::maximize:
            listener->onWindowMaximize();
            break;
        case WindowEvent::unmaximize:
            listener->onWindowUnmaximize();
            break;
        case WindowEvent::minimize:
            listener->onWindowMinimize();
            break;
        case WindowEvent::restore:
            listener->onWindowRestore();
            break;
        case WindowEvent::geometryChanged:
            listener->onWindowGeometryChanged();
            break;
        case WindowEvent::enterFullScreen:
            listener->onWindowEnterFullScreen();
            break;
        case WindowEvent::leaveFullScreen:
            listener->onWindowLeaveFullScreen();
            break;
        case WindowEvent::shouldTerminate:
            listener->onWindowShouldTerminate();
            break;
        case WindowEvent::activate:
            listener->onWindowActivate();
            break;
        case WindowEvent::zoom:
            listener->onWindowZoom();
            break;
        }
    }
}

QPointF centredPosition(QSizeF size, const Display &primary, const QList<Display> &displays, QPointF cursor) {
    // Points at primary or at an element of displays, never at a copy; the loop variable has to
    // remain a reference for this to hold.
    const Display *chosen = &primary;
    for (const Display &display : displays) {
        // Without a position the display can't be matched to the pointer. It can still be used as
        // the primary.
        if (!display.visiblePosition)
            continue;
        const QRectF rect(*display.visiblePosition, display.size);
        // Right and bottom edges are outside, as with a half-open rectangle.
        if (cursor.x() >= rect.left() && cursor.x() < rect.right() && cursor.y() >= rect.top() &&
            cursor.y() < rect.bottom()) {
            chosen = &display;
            break;
        }
    }
    const QSizeF area = chosen->visibleSize.value_or(chosen->size);
    const QPointF origin = chosen->visiblePosition.value_or(QPointF(0, 0));
    // Centres in the visible area. An 800x600 window on a 1920x1040 area at (0, 40) lands at x = 0
    // + 1120 / 2 = 560 and y = 40 + 440 / 2 = 260. A window larger than the area gets a position
    // left of or above its origin.
    return {origin.x() + (area.width() - size.width()) / 2, origin.y() + (area.height() - size.height()) / 2};
}

// The primary display is queried first, so with no screen at all the call throws here rather than
// centring on an empty list.
QPointF calcWindowPosition(QSizeF size) {
    ScreenGeometry &geometry = screenGeometry();
    const Display primary = geometry.primaryDisplay();
    const QList<Display> displays = geometry.allDisplays();
    const QPointF cursor = geometry.cursorScreenPoint();
    return centredPosition(size, primary, displays, cursor);
}

} // namespace veltrin
