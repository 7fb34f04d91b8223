#pragma once

// The one way a coroutine keeps from running on after its owner has gone.
//
// An owner (an action, a manager, the application root) keeps a `Lifetime`
// member; it ends when the owner is destroyed, or earlier (for good) with
// `end()`. A
// coroutine of the owner takes a guard before its first wait and awaits it
// after each wait that may outlast the owner:
//
//   QCoro::Task<void> X::refresh() {
//       const Alive alive = lifetime_.alive();
//       QCoro::Task<Data> loading = load();
//       Data data = co_await loading;
//       co_await alive;          // the owner went: the coroutine ends here
//       data_ = data;
//   }
//
// `co_await alive` continues while the owner lives; otherwise it ends the
// coroutine on the spot: none of its code after that point runs (no catch
// handler, no statement), its locals are destroyed, and a coroutine awaiting
// it gets `LifetimeEnded`. A detached coroutine simply ends. Where the code
// only has to choose (a callback, a catch handler, where `co_await` is not
// allowed), test the guard: `if (!alive) return;`.
//
// `renew()` serves supersession: a newer run ends the guards the older runs
// took (`runs_[id].renew()`), so they stop at their next guard, while the
// guards taken after it are live.
//
// Event-loop only. Guards only QCoro tasks (`QCoro::Task<T>` coroutines).

#include <coroutine>
#include <exception>
#include <memory>
#include <qcoro/qcorotask.h>

namespace veltrin {

// What a coroutine awaiting one that ended with its owner gets.
class LifetimeEnded : public std::exception {
public:
    const char *what() const noexcept override;
};

namespace detail {

// Ends a suspended task coroutine as if it had thrown `LifetimeEnded`: its
// awaiters resume with that failure, and its frame goes now (nobody holds
// the task) or with the task object.
template <typename Promise> void endTaskCoroutine(std::coroutine_handle<Promise> coroutine) {
    Promise &promise = coroutine.promise();
    try {
        throw LifetimeEnded();
    } catch (...) {
        promise.unhandled_exception();
    }
    auto finishing = promise.final_suspend();
    finishing.await_suspend(coroutine);
}

// What `co_await alive` awaits: a plain pointer into the guard (trivially
// destroyed, as the coroutine rule wants of anything a `co_await` builds).
struct AliveCheck {
    const bool *live;
    bool await_ready() const noexcept { return live && *live; }
    template <typename T> void await_suspend(std::coroutine_handle<QCoro::detail::TaskPromise<T>> coroutine) {
        endTaskCoroutine(coroutine);
    }
    void await_resume() const noexcept {}
};

} // namespace detail

// A guard on one span of a `Lifetime`: cheap to copy, true while the span
// lasts.
class Alive {
public:
    explicit operator bool() const { return live_ && *live_; }

    detail::AliveCheck operator co_await() const noexcept { return detail::AliveCheck{live_.get()}; }

private:
    friend class Lifetime;
    explicit Alive(std::shared_ptr<const bool> live) : live_(std::move(live)) {}
    std::shared_ptr<const bool> live_;
};

class Lifetime {
public:
    Lifetime() = default;
    ~Lifetime() { end(); }
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;

    // A guard on the current span (an ended one once the lifetime has
    // ended).
    Alive alive() {
        if (!live_)
            live_ = std::make_shared<bool>(!ended_);
        return Alive(live_);
    }
    // Ends the lifetime for good: every guard, taken before or after, is
    // false.
    void end() {
        ended_ = true;
        if (live_)
            *live_ = false;
    }
    // Ends the guards taken so far; later ones are on a new span.
    void renew() {
        if (ended_)
            return;
        if (live_)
            *live_ = false;
        live_.reset();
    }

private:
    std::shared_ptr<bool> live_;
    bool ended_ = false;
};

} // namespace veltrin
