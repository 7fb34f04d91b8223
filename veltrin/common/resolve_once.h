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
// resolution. By default every outcome is kept: a failed resolution fails
// every later request the same way (the resolver is never called again).
// An outcome that should not stand (`Failures::retried` for failures, a
// `keeps` test that says no for a result) still reaches the requests that
// shared its run, and the next request resolves again: a stop that may be
// asked again after it failed, or after the process did not exit.
// Event-loop only.
template <typename T> class ResolveOnce {
public:
    using Resolver = std::function<QCoro::Task<T>()>;
    enum class Failures { kept, retried };

    explicit ResolveOnce(Resolver resolver, Failures failures = Failures::kept,
                         std::function<bool(const T &)> keeps = {})
        : state_(std::make_shared<State>(State{std::move(resolver), failures, std::move(keeps)})) {}

    QCoro::Task<T> value() {
        const std::shared_ptr<State> state = state_;
        if (state->resolved) {
            // A stored value named in co_return would be moved from.
            T kept = *state->resolved;
            co_return kept;
        }
        if (!state->pending)
            start(state);
        const quint64 run = state->run;
        QFuture<T> pending = *state->pending;
        T result = co_await pending;
        // Kept: the run's future is still the one every request shares.
        if (!state->resolved && state->pending && state->run == run)
            state->resolved.emplace(result);
        co_return result;
    }

private:
    struct State {
        Resolver resolver;
        Failures failures;
        std::function<bool(const T &)> keeps;
        std::optional<QFuture<T>> pending;
        std::optional<T> resolved;
        quint64 run = 0;
    };

    static void start(const std::shared_ptr<State> &state) {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        ++state->run;
        state->pending = promise->future();
        // Runs detached; the promise carries the outcome to every awaiter.
        // An outcome that does not stand is forgotten before the awaiters
        // hear of it.
        auto resolving = [](std::shared_ptr<State> s, std::shared_ptr<QPromise<T>> p) -> QCoro::Task<void> {
            try {
                QCoro::Task<T> running = s->resolver();
                T v = co_await running;
                if (s->keeps && !s->keeps(v))
                    s->pending.reset();
                p->addResult(std::move(v));
            } catch (...) {
                if (s->failures == Failures::retried)
                    s->pending.reset();
                p->setException(std::current_exception());
            }
            p->finish();
        };
        resolving(state, promise);
    }

    std::shared_ptr<State> state_;
};

} // namespace veltrin
