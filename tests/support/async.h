#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <functional>
#include <qcoro/qcorotask.h>

namespace veltrin::test {

namespace detail {

template <typename T>
using AwaitSlot = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

template <typename T>
QCoro::Task<void> runToEnd(QCoro::Task<T> task, AwaitSlot<T> *value, std::exception_ptr *error, bool *done,
                           QEventLoop *loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            value->emplace(co_await std::move(task));
        }
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace detail

// Runs a coroutine to completion on the test's event loop and gives its
// result, or rethrows its failure. (QCoro::waitFor swallows failures and
// then never returns, and needs default-constructible results.)
template <typename T>
T await(QCoro::Task<T> &&task) {
    QEventLoop loop;
    detail::AwaitSlot<T> value{};
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::runToEnd<T>(std::move(task), &value, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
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
