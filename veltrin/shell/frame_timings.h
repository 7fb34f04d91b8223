#pragma once

// The frame durations of one window, for the glass reduction: the time
// from the start of a frame's synchronisation to the end of its rendering,
// on whatever thread renders. The swap (which waits for the display's
// refresh) and the idle time between frames do not count, so a window
// that draws nothing, or one that waits on vsync, does not look slow.
// Durations are handed to the callback on the window's thread, in batches
// of what rendered since the last event-loop turn.

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <atomic>
#include <chrono>
#include <functional>
#include <span>
#include <vector>

namespace veltrin::shell {

class FrameTimings : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(std::span<const std::chrono::microseconds>)>;
    FrameTimings(QQuickWindow *window, Callback callback);
    ~FrameTimings() override;

private:
    void deliver();

    QPointer<QQuickWindow> window_;
    Callback callback_;
    QMutex mutex_;
    std::vector<std::chrono::microseconds> pending_;
    std::atomic<qint64> frameStart_{-1};
    std::atomic<bool> scheduled_{false};
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace veltrin::shell
