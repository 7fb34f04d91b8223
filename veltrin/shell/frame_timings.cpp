/*
 * Times frames between two window signals, whose direct connections run on the thread that emits
 * them, and queues the results to this object's thread.
 */
#include "veltrin/shell/frame_timings.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace veltrin::shell {

namespace {

qint64 nowMicros() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed() / 1000;
}

} // namespace

FrameTimings::FrameTimings(QQuickWindow *window, Callback callback) : window_(window), callback_(std::move(callback)) {
    if (!window)
        return;
    connections_.push_back(QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, this, [this] { frameStart_ = nowMicros(); }, Qt::DirectConnection));
    connections_.push_back(QObject::connect(
        window, &QQuickWindow::afterRendering, this,
        [this] {
            // Taking the start away means a rendering without a new synchronisation is not
            // counted.
            const qint64 start = frameStart_.exchange(-1);
            if (start < 0)
                return;
            {
                QMutexLocker lock(&mutex_);
                pending_.push_back(std::chrono::microseconds(nowMicros() - start));
            }
            // Only the first frame since the last delivery posts an event; later ones join its
            // batch.
            if (!scheduled_.exchange(true))
                QMetaObject::invokeMethod(
                    this, [this] { deliver(); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection));
}

FrameTimings::~FrameTimings() {
    for (const QMetaObject::Connection &connection : connections_)
        QObject::disconnect(connection);
}

void FrameTimings::deliver() {
    std::vector<std::chrono::microseconds> batch;
    {
        QMutexLocker lock(&mutex_);
        batch.swap(pending_);
        // Cleared under the lock with the swap, so a frame added afterwards schedules its own
        // delivery. That delivery may find nothing left, hence the empty check.
        scheduled_ = false;
    }
    if (!batch.empty() && callback_)
        callback_(batch);
}

} // namespace veltrin::shell
