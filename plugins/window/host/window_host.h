#pragma once

#include "plugins/channel/method_channel.h"
#include "plugins/window/window_types.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace veltrin {

// The screen-geometry service over the platform's screens (logical pixels)
// and the pointer position.
class QtScreenGeometry : public ScreenGeometry {
public:
    Display primaryDisplay() override;
    QList<Display> allDisplays() override;
    QPointF cursorScreenPoint() override;
};

// The native half of the "window" channel: answers every window call on the
// one top-level window (the application's QQuickWindow) and sends the
// window's events as "onEvent" calls. Install it once the window exists;
// it uninstalls itself from the channel when destroyed.
class WindowHost : public QObject {
    Q_OBJECT
public:
    explicit WindowHost(QWindow *window, QObject *parent = nullptr);
    ~WindowHost() override;

    QWindow *window() const { return window_; }
    bool preventsClose() const { return preventClose_; }
    bool skipsTaskbar() const { return skipTaskbar_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<QVariant> handle(MethodCall call);
    QVariant answer(const QString &method, const QVariant &arguments);
    void send(WindowEvent event);
    void onStateChanged(Qt::WindowState state);
    void setFlag(Qt::WindowType flag, bool on);

    QPointer<QWindow> window_;
    bool preventClose_ = false;
    bool skipTaskbar_ = false;
    bool closing_ = false;
    Qt::WindowStates lastState_ = Qt::WindowNoState;
};

} // namespace veltrin
