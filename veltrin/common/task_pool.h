#pragma once

#include <QFuture>
#include <QPromise>
#include <deque>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace veltrin {

namespace detail {
template <typename> struct TaskResult;
template <typename T> struct TaskResult<QCoro::Task<T>> { using type = T; };
} // namespace detail

// Limits how many asynchronous tasks of one kind run at once on the event
// loop; the others wait in arrival order. A finishing task hands its slot
// straight to the first waiter, so a new caller never overtakes a waiting
// one. Event-loop only: the counters need no lock.
class TaskPool {
public:
    explicit TaskPool(int capacity) : capacity_(capacity) {}
    TaskPool(const TaskPool &) = delete;
    TaskPool &operator=(const TaskPool &) = delete;

    int capacity() const { return capacity_; }
    int running() const { return running_; }
    // Free slots; 0 while anybody waits.
    int idleSlots() const { return waiters_.empty() ? capacity_ - running_ : 0; }

    // Runs `task()` (a callable giving a QCoro::Task) when a slot is free and
    // gives its result or failure; the slot is released or handed over first.
    template <typename F> auto run(F task) -> QCoro::Task<typename detail::TaskResult<std::invoke_result_t<F>>::type> {
        using R = typename detail::TaskResult<std::invoke_result_t<F>>::type;
        auto pendingAcquire = acquire();
        co_await pendingAcquire;
        Slot slot{this};
        if constexpr (std::is_void_v<R>) {
            auto pendingTask = task();
            co_await pendingTask;
        } else {
            auto pendingTask2 = task();
            co_return co_await pendingTask2;
        }
    }

private:
    struct Slot {
        TaskPool *pool;
        ~Slot() { pool->release(); }
    };

    QCoro::Task<void> acquire() {
        if (running_ < capacity_ && waiters_.empty()) {
            ++running_;
            co_return;
        }
        auto signal = std::make_shared<QPromise<void>>();
        signal->start();
        waiters_.push_back(signal);
        QFuture<void> granted = signal->future();
        co_await granted;
    }

    void release() {
        if (!waiters_.empty()) {
            auto next = waiters_.front();
            waiters_.pop_front();
            next->finish();
        } else {
            --running_;
        }
    }

    int capacity_;
    int running_ = 0;
    std::deque<std::shared_ptr<QPromise<void>>> waiters_;
};

} // namespace veltrin
