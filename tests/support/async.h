#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

namespace veltrin::test {

// Runs a coroutine to completion on the test's event loop.
template <typename T>
T await(QCoro::Task<T> &&task) {
    return QCoro::waitFor(std::move(task));
}

// Spins the event loop until `done` holds or the time is up.
inline bool spinUntil(const std::function<bool()> &done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets queued work (posted calls, finished futures) run.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace veltrin::test
