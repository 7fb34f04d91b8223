#pragma once

#include "plugins/window/window_types.h"

#include <QList>
#include <QVariant>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The fifteen native window events as operations that do nothing unless
// overridden.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowClose() {}
    virtual void onWindowFocus() {}
    virtual void onWindowBlur() {}
    virtual void onWindowShow() {}
    virtual void onWindowHide() {}
    virtual void onWindowMaximize() {}
    virtual void onWindowUnmaximize() {}
    virtual void onWindowMinimize() {}
    virtual void onWindowRestore() {}
    virtual void onWindowGeometryChanged() {}
    virtual void onWindowEnterFullScreen() {}
    virtual void onWindowLeaveFullScreen() {}
    virtual void onWindowShouldTerminate() {}
    virtual void onWindowActivate() {}
    virtual void onWindowZoom() {}
};

// The application's only road to its top-level window: a thin client of
// the "window" channel. Outgoing calls pass native failures on unchanged;
// a query answered with null fails with code "bad_result".
class DesktopWindow {
public:
    static DesktopWindow &instance();

    QCoro::Task<void> ensureInitialized();
    QCoro::Task<void> setTitleBarStyle(TitleBarStyle style);
    QCoro::Task<void> setPreventClose();
    // The keys of an omitted position or size are left out.
    QCoro::Task<void> setBounds(std::optional<QPointF> position, std::optional<QSizeF> size);
    QCoro::Task<void> setMinimumSize(QSizeF size);
    QCoro::Task<void> show();
    QCoro::Task<void> hide();
    QCoro::Task<void> focus();
    QCoro::Task<void> close();
    QCoro::Task<void> minimize();
    QCoro::Task<void> maximize();
    QCoro::Task<void> unmaximize();
    QCoro::Task<void> setFullScreen();
    QCoro::Task<void> setSkipTaskbar(bool value);
    QCoro::Task<void> setAlwaysOnTop(bool value);
    QCoro::Task<void> startDragging();
    QCoro::Task<void> setRoundedCorners(bool value);

    QCoro::Task<QRectF> getBounds();
    QCoro::Task<bool> isVisible();
    QCoro::Task<bool> isMinimized();
    QCoro::Task<bool> isMaximized();
    QCoro::Task<bool> isFullScreen();
    QCoro::Task<bool> isAlwaysOnTop();

    QCoro::Task<QSizeF> getSize();
    // Centres the window on the display that holds the pointer.
    QCoro::Task<void> setAlignment();

    // Observer list: insertion order, duplicates allowed, removal of one
    // occurrence.
    void addListener(WindowListener *listener);
    void removeListener(WindowListener *listener);

private:
    DesktopWindow();
    QCoro::Task<void> call(QString method, QVariantMap arguments = {});
    QCoro::Task<QVariant> invoke(QString method);
    QCoro::Task<bool> invokeBool(QString method);
    QCoro::Task<QVariant> handleMethodCall(QString method, QVariant arguments);
    void dispatch(WindowEvent event);

    QList<WindowListener *> listeners_;
};

inline DesktopWindow &desktopWindow() { return DesktopWindow::instance(); }

// The centred position of a window of `size` on the display under the
// pointer (else the primary display), through the screen-geometry service.
QPointF calcWindowPosition(QSizeF size);
// The same computation on given inputs.
QPointF centredPosition(QSizeF size, const Display &primary, const QList<Display> &displays, QPointF cursor);

} // namespace veltrin
