#pragma once

// Small asynchronous building blocks of the core's client, all on the event
// loop: a run-once completer that a coroutine can wait on with a time limit,
// the one run behind an operation that every caller awaits (open, close),
// and a broadcast stream whose listeners run in later loop steps, in the
// order events were added.
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace veltrin::core_async {

// A wait without a time limit.
inline constexpr std::chrono::microseconds kForever = std::chrono::microseconds::max();

// Runs `f` in a later step of the event loop of the application object.
template <typename F> void post(F &&f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(f), Qt::QueuedConnection);
}

// A loop step that reads the core's pipe. What completes in it through
// `completeInStep` resumes its waiters when the scope ends (the reading and
// the handing over are done), in the order they completed, instead of in a
// further loop step: one wake-up of the loop fewer on every answer. Opened
// only where the step is a loop step of its own (a notifier's), never
// inside some caller's work.
class PipeStep {
public:
    PipeStep() : outer_(open_) { open_ = &resumes_; }
    PipeStep(const PipeStep &) = delete;
    PipeStep &operator=(const PipeStep &) = delete;
    ~PipeStep() {
        open_ = outer_;
        // A resumed waiter may complete more in this scope's list.
        for (std::size_t i = 0; i < resumes_.size(); ++i) {
            auto resume = std::move(resumes_[i]);
            resume();
        }
    }

    // Runs `f` at the end of the open step, or in a later loop step.
    template <typename F> static void later(F &&f) {
        if (open_)
            open_->emplace_back(std::forward<F>(f));
        else
            post(std::forward<F>(f));
    }

private:
    static inline thread_local std::vector<std::function<void()>> *open_ = nullptr;
    std::vector<std::function<void()>> *outer_;
    std::vector<std::function<void()>> resumes_;
};

// Completes at most once, with a value or a failure; later attempts are
// skipped. Waiters resume in a later loop step (or, completed in a pipe
// step, at its end).
template <typename T> class Completer {
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::uint64_t nextWaiter = 0;
        // Each takes whether the completion came in a pipe step.
        std::map<std::uint64_t, std::function<void(bool)>> waiters;
    };

public:
    Completer() : state_(std::make_shared<State>()) {}

    bool isCompleted() const { return state_->done; }
    // The waits registered now; a wait that has ended leaves none.
    std::size_t waiterCount() const { return state_->waiters.size(); }
    bool complete(T value) {
        if (state_->done)
            return false;
        state_->value.emplace(std::move(value));
        return settle();
    }
    bool fail(std::exception_ptr error) {
        if (state_->done)
            return false;
        state_->error = std::move(error);
        return settle();
    }
    // The same, from inside an open PipeStep: the waiters resume at its end.
    bool completeInStep(T value) {
        if (state_->done)
            return false;
        state_->value.emplace(std::move(value));
        return settle(true);
    }
    bool failInStep(std::exception_ptr error) {
        if (state_->done)
            return false;
        state_->error = std::move(error);
        return settle(true);
    }
    // The outcome; raises the failure. Only after completion.
    T take() const {
        if (state_->error)
            std::rethrow_exception(state_->error);
        return *state_->value;
    }

    // Awaitable: true once completed, false when `limit` ran out first.
    class Wait {
    public:
        Wait(std::shared_ptr<State> state, std::chrono::microseconds limit) : state_(std::move(state)), limit_(limit) {}
        Wait(Wait &&other) noexcept
            : state_(std::move(other.state_)), limit_(other.limit_), id_(other.id_), timer_(other.timer_) {
            other.timer_ = nullptr;
        }
        Wait(const Wait &other) : state_(other.state_), limit_(other.limit_), id_(other.id_) {}
        ~Wait() { stopTimer(); }
        bool await_ready() const { return state_->done || limit_.count() <= 0; }
        void await_suspend(std::coroutine_handle<> handle) {
            auto resumed = std::make_shared<bool>(false);
            auto resume = [handle, resumed](bool inStep) {
                if (*resumed)
                    return;
                *resumed = true;
                if (inStep)
                    PipeStep::later([handle] { handle.resume(); });
                else
                    post([handle] { handle.resume(); });
            };
            id_ = state_->nextWaiter++;
            state_->waiters.emplace(id_, resume);
            if (limit_ == kForever)
                return;
            timer_ = new QTimer;
            timer_->setSingleShot(true);
            timer_->setTimerType(Qt::PreciseTimer);
            auto state = state_;
            const auto id = id_;
            QObject::connect(timer_, &QTimer::timeout, [state, id, resume] {
                state->waiters.erase(id);
                resume(false);
            });
            // Timers count in whole milliseconds: round up, so a wait never
            // ends before its limit.
            timer_->start(int((limit_.count() + 999) / 1000));
        }
        bool await_resume() {
            stopTimer();
            state_->waiters.erase(id_);
            return state_->done;
        }

    private:
        void stopTimer() {
            // Deleted at once: its time-out only posts the resume, so no
            // emission of it is ever running here, and a deferred delete
            // would cost every wait one more event-loop turn.
            delete timer_;
            timer_ = nullptr;
        }
        std::shared_ptr<State> state_;
        std::chrono::microseconds limit_;
        std::uint64_t id_ = 0;
        QTimer *timer_ = nullptr;
    };

    Wait waitFor(std::chrono::microseconds limit) const { return Wait(state_, limit); }

    // Waits for completion and gives the outcome (raises the failure).
    QCoro::Task<T> result() const {
        Completer self = *this;
        auto pendingWaitFor = self.waitFor(kForever);
        co_await pendingWaitFor;
        co_return self.take();
    }

private:
    template <typename, typename> friend class EitherWait;

    bool settle(bool inStep = false) {
        state_->done = true;
        auto waiters = std::move(state_->waiters);
        state_->waiters.clear();
        for (auto &[id, resume] : waiters)
            resume(inStep);
        return true;
    }

    std::shared_ptr<State> state_;
};

// Awaitable: resumes once either completer completes (in a later loop
// step), and then leaves no waiter behind on the other one, which may never
// complete.
template <typename A, typename B> class EitherWait {
public:
    EitherWait(const Completer<A> &a, const Completer<B> &b) : a_(a.state_), b_(b.state_) {}
    // A copy (the coroutine may take one before waiting) registers nothing.
    EitherWait(const EitherWait &other) : a_(other.a_), b_(other.b_) {}
    EitherWait &operator=(const EitherWait &) = delete;
    ~EitherWait() { forget(); }

    bool await_ready() const { return a_->done || b_->done; }
    void await_suspend(std::coroutine_handle<> handle) {
        auto resumed = std::make_shared<bool>(false);
        auto resume = [handle, resumed](bool) {
            if (*resumed)
                return;
            *resumed = true;
            post([handle] { handle.resume(); });
        };
        idA_ = a_->nextWaiter++;
        a_->waiters.emplace(*idA_, resume);
        idB_ = b_->nextWaiter++;
        b_->waiters.emplace(*idB_, resume);
    }
    void await_resume() { forget(); }

private:
    void forget() {
        if (idA_)
            a_->waiters.erase(*idA_);
        if (idB_)
            b_->waiters.erase(*idB_);
        idA_.reset();
        idB_.reset();
    }

    std::shared_ptr<typename Completer<A>::State> a_;
    std::shared_ptr<typename Completer<B>::State> b_;
    std::optional<std::uint64_t> idA_;
    std::optional<std::uint64_t> idB_;
};

template <typename A, typename B> EitherWait<A, B> waitForEither(const Completer<A> &a, const Completer<B> &b) {
    return EitherWait<A, B>(a, b);
}

// The completer in `slot`; the first caller creates it and starts `run`
// (which settles it), so every caller waits for the outcome of the one run.
template <typename T, typename Run> Completer<T> runOnce(std::optional<Completer<T>> &slot, Run run) {
    if (!slot) {
        slot.emplace();
        run();
    }
    return *slot;
}

// A broadcast stream: the one way the core's link hands events on (frames,
// transport state, core events). Listeners present when an event is added
// receive it in a later loop step, in the order events were added; a
// listener cancelled before delivery does not.
template <typename T> class EventStream {
public:
    using OnEvent = std::function<void(const T &)>;
    using OnError = std::function<void(std::exception_ptr)>;
    using OnDone = std::function<void()>;

private:
    struct Listener {
        OnEvent onEvent;
        OnError onError;
        OnDone onDone;
        bool active = true;
        bool last = false; // a relay: runs after the other listeners
    };
    struct Core {
        std::vector<std::shared_ptr<Listener>> listeners;
        bool closed = false;
        int queued = 0; // deliveries posted and not yet run
    };

public:
    // Closes when destroyed (or replaced by assignment): a listener that
    // holds its subscription can never be called after it is gone.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        Subscription(Subscription &&other) noexcept
            : core_(std::move(other.core_)), listener_(std::move(other.listener_)) {}
        Subscription &operator=(Subscription &&other) noexcept {
            if (this != &other) {
                cancel();
                core_ = std::move(other.core_);
                listener_ = std::move(other.listener_);
            }
            return *this;
        }
        ~Subscription() { cancel(); }

        void cancel() {
            if (auto core = core_.lock()) {
                std::erase(core->listeners, listener_);
            }
            if (listener_) {
                listener_->active = false;
                listener_.reset();
            }
        }
        bool isActive() const { return listener_ && listener_->active; }

    private:
        friend class EventStream;
        std::weak_ptr<Core> core_;
        std::shared_ptr<Listener> listener_;
    };

    EventStream() : core_(std::make_shared<Core>()) {}

    [[nodiscard]] Subscription listen(OnEvent onEvent, OnError onError = {}, OnDone onDone = {}) {
        return subscribe(std::move(onEvent), std::move(onError), std::move(onDone), false);
    }

    // A listener that hands events on (to a stream of its own): in every
    // delivery it runs after all the others, so that whatever it passes on
    // comes after their reactions, as it did when it passed on in a later
    // loop step.
    [[nodiscard]] Subscription relay(OnEvent onEvent, OnError onError = {}, OnDone onDone = {}) {
        return subscribe(std::move(onEvent), std::move(onError), std::move(onDone), true);
    }

    void add(const T &event) {
        if (core_->closed || core_->listeners.empty())
            return;
        ++core_->queued;
        post([core = core_, listeners = core_->listeners, event] {
            --core->queued;
            deliver(listeners, event);
        });
    }

    void addError(std::exception_ptr error) {
        if (core_->closed || core_->listeners.empty())
            return;
        ++core_->queued;
        post([core = core_, listeners = core_->listeners, error] {
            --core->queued;
            deliverError(listeners, error);
        });
    }

    // True when no delivery of this stream waits for its loop step.
    bool idle() const { return core_->queued == 0; }

    // Delivers to the present listeners at once. Only for a caller that runs
    // in a later loop step than the event's cause (a relay of another
    // stream's delivery, a message handed over by another thread) and only
    // while idle(), so the event cannot overtake one added before it.
    void deliverNow(const T &event) {
        if (!core_->closed && !core_->listeners.empty())
            deliver(std::vector<std::shared_ptr<Listener>>(core_->listeners), event);
    }
    void deliverErrorNow(std::exception_ptr error) {
        if (!core_->closed && !core_->listeners.empty())
            deliverError(std::vector<std::shared_ptr<Listener>>(core_->listeners), error);
    }

    // Ends the stream: current listeners get their end in a later step.
    void close() {
        if (core_->closed)
            return;
        core_->closed = true;
        ++core_->queued;
        post([core = core_, listeners = std::move(core_->listeners)] {
            --core->queued;
            for (const auto &l : listeners)
                if (l->active && l->onDone) {
                    l->active = false;
                    l->onDone();
                }
        });
        core_->listeners.clear();
    }

private:
    Subscription subscribe(OnEvent onEvent, OnError onError, OnDone onDone, bool last) {
        Subscription s;
        s.core_ = core_;
        s.listener_ = std::make_shared<Listener>(Listener{std::move(onEvent), std::move(onError), std::move(onDone)});
        s.listener_->last = last;
        if (core_->closed) {
            auto l = s.listener_;
            post([l] {
                if (l->active && l->onDone)
                    l->onDone();
            });
        } else if (last) {
            core_->listeners.push_back(s.listener_);
        } else {
            auto &all = core_->listeners;
            all.insert(std::find_if(all.begin(), all.end(), [](const auto &l) { return l->last; }), s.listener_);
        }
        return s;
    }

    static void deliver(const std::vector<std::shared_ptr<Listener>> &listeners, const T &event) {
        for (const auto &l : listeners)
            if (l->active && l->onEvent)
                l->onEvent(event);
    }
    static void deliverError(const std::vector<std::shared_ptr<Listener>> &listeners, std::exception_ptr error) {
        for (const auto &l : listeners)
            if (l->active && l->onError)
                l->onError(error);
    }

    std::shared_ptr<Core> core_;
};

} // namespace veltrin::core_async
