#pragma once

// The one way background work is awaited: the function and its input
// (captured by value, so the caller's later changes cannot reach it) go to
// QtConcurrent's pool; the result is copied back to the awaiting coroutine.
// A failure inside the worker reaches the caller as the very exception the
// function threw: QtConcurrent wraps exceptions that are not QExceptions in
// QUnhandledException, which is unwrapped here. Worker functions therefore
// simply throw; no outcome structs carry failures across.
//
//   QCoro::Task<QStringList> subtractCidrsTask(QStringList routes, QStringList excluded) {
//       return runInWorker([routes, excluded] { return subtractCidrs(routes, excluded); });
//   }
//
// A coroutine that awaits it keeps the task in a named local first (GCC 12
// destroys temporaries inside a co_await expression twice):
//
//   QCoro::Task<QString> task = runInWorker([text] { return work(text); });
//   QString result = co_await task;

#include <QFuture>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <type_traits>
#include <utility>

namespace veltrin {

// Awaits a worker's future and gives its result, or rethrows the worker's
// own failure. Take the future by value (coroutine parameters must be).
template <typename T> QCoro::Task<T> awaitWorker(QFuture<T> future) {
    // The future is a named local: awaiting a temporary future releases it
    // twice with GCC 12 and our QCoro.
    QFuture<T> running = std::move(future);
    try {
        if constexpr (std::is_void_v<T>) {
            co_await running;
            running.waitForFinished(); // rethrows a stored failure
            co_return;
        } else {
            T result = co_await running;
            co_return result;
        }
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

// Runs fn() in a background worker. fn must own everything it uses (capture
// by value): it runs while the caller goes on.
template <typename Fn> auto runInWorker(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    using T = std::invoke_result_t<Fn>;
    QFuture<T> future = QtConcurrent::run(std::move(fn));
    return awaitWorker<T>(std::move(future));
}

} // namespace veltrin
