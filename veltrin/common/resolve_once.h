#pragma once

#include <QFuture>
#include <QPromise>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace veltrin {

// A value produced once, on the first request, by an asynchronous resolver
// and then shared by every caller. Concurrent first requests share one
// resolution; a failed resolution is kept and every later request fails the
// same way (the resolver is never called again). Event-loop only.
template <typename T> class ResolveOnce {
public:
    using Resolver = std::function<QCoro::Task<T>()>;

    explicit ResolveOnce(Resolver resolver) : resolver_(std::move(resolver)) {}

    QCoro::Task<T> value() {
        if (resolved_)
            co_return *resolved_;
        if (!pending_)
            start();
        QFuture<T> pending = *pending_;
        T result = co_await pending;
        if (!resolved_)
            resolved_.emplace(result);
        co_return result;
    }

private:
    void start() {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        pending_ = promise->future();
        // Runs detached; the promise carries the outcome to every awaiter.
        [](std::shared_ptr<QPromise<T>> p, Resolver r) -> QCoro::Task<void> {
            try {
                T v = co_await r();
                p->addResult(std::move(v));
            } catch (...) {
                p->setException(std::current_exception());
            }
            p->finish();
        }(promise, resolver_);
    }

    Resolver resolver_;
    std::optional<QFuture<T>> pending_;
    std::optional<T> resolved_;
};

} // namespace veltrin
