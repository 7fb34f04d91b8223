#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <qcoro/qcorotask.h>

namespace veltrin::test {

namespace detail {
// QCoro's waitFor drops a failure of the awaited task and then never leaves
// its loop; this wrapper carries the failure out instead.
template <typename T>
QCoro::Task<std::optional<T>> catchingResult(QCoro::Task<T> task, std::exception_ptr &failure) {
    try {
        co_return co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> catchingVoid(QCoro::Task<void> task, std::exception_ptr &failure) {
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return true;
}
} // namespace detail

// Runs a coroutine to completion on the test's event loop; its failure is
// thrown here.
template <typename T>
T await(QCoro::Task<T> &&task) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::catchingVoid(std::move(task), failure));
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result = QCoro::waitFor(detail::catchingResult(std::move(task), failure));
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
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
