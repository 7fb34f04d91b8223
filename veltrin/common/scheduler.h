#pragma once

#include <QFuture>
#include <QHash>
#include <QHashFunctions>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <type_traits>

class QTimer;

namespace veltrin {

// Identifies one kind of scheduled work: a name (a function tag such as
// "savePreferences"), optionally with further keys ("changeProxy", profile
// id, group name) so that one kind is shaped separately per key.
class TaskTag {
public:
    TaskTag(QString name, QStringList keys = {}) : name_(std::move(name)), keys_(std::move(keys)) {}
    TaskTag(const char *name) : name_(QString::fromUtf8(name)) {}

    const QString &name() const { return name_; }
    const QStringList &keys() const { return keys_; }
    // "savePreferences", or "(changeProxy, 42, Auto)" with keys.
    QString toString() const;

    bool operator==(const TaskTag &) const = default;

private:
    QString name_;
    QStringList keys_;
};

inline size_t qHash(const TaskTag &tag, size_t seed = 0) { return qHashMulti(seed, tag.name(), tag.keys()); }

namespace detail {

template <typename> struct IsTask : std::false_type {};
template <typename T> struct IsTask<QCoro::Task<T>> : std::true_type { using value_type = T; };

// A scheduled function as the runner sees it: called with no arguments
// (bind them in the function), giving the asynchronous work it started, if
// any.
using ScheduledRunner = std::function<std::optional<QCoro::Task<void>>()>;

template <typename T> QCoro::Task<void> ignoreResult(QCoro::Task<T> task) { co_await task; }

template <typename F> ScheduledRunner makeRunner(F func) {
    using R = std::invoke_result_t<F &>;
    if constexpr (IsTask<R>::value) {
        return [func = std::move(func)]() mutable -> std::optional<QCoro::Task<void>> {
            if constexpr (std::is_void_v<typename IsTask<R>::value_type>)
                return func();
            else
                return ignoreResult(func());
        };
    } else {
        return [func = std::move(func)]() mutable -> std::optional<QCoro::Task<void>> {
            func();
            return std::nullopt;
        };
    }
}

// Runs a scheduled function; a failure, thrown or from the work it started,
// is logged at warning level ("Scheduled task <tag> failed: <error>") and
// goes no further.
void applyAndReport(const TaskTag &tag, const ScheduledRunner &runner);

} // namespace detail

// Runs a task once, after a quiet period in which it was not asked for
// again: of a burst of calls only the last function runs. Event-loop only.
class Debouncer {
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{600};

    ~Debouncer();

    template <typename F> void call(const TaskTag &tag, F func, std::chrono::milliseconds duration = kDefaultDuration) {
        schedule(tag, detail::makeRunner(std::move(func)), duration);
    }
    void cancel(const TaskTag &tag);
    bool isPending(const TaskTag &tag) const { return pending_.contains(tag); }

private:
    void schedule(const TaskTag &tag, detail::ScheduledRunner runner, std::chrono::milliseconds duration);

    QHash<TaskTag, QTimer *> timers_;
    QHash<TaskTag, detail::ScheduledRunner> pending_;
};

// Runs a task at most once per period per tag: at the start of the period
// (`fire`) or at its end; requests while a period runs are dropped.
// Event-loop only.
class Throttler {
public:
    ~Throttler();

    // True when the request was dropped; false when it started a period.
    template <typename F> bool call(const TaskTag &tag, F func, std::chrono::milliseconds duration, bool fire = false) {
        return start(tag, detail::makeRunner(std::move(func)), duration, fire);
    }
    bool isRunning(const TaskTag &tag) const { return timers_.contains(tag); }

private:
    bool start(const TaskTag &tag, detail::ScheduledRunner runner, std::chrono::milliseconds duration, bool fire);

    QHash<TaskTag, QTimer *> timers_;
};

Debouncer &debouncer();
Throttler &throttler();

// Runs asynchronous tasks strictly one after another in submission order;
// a failing task fails only its own result. Event-loop only.
class SerialTaskScheduler {
public:
    SerialTaskScheduler() : state_(std::make_shared<State>()) {}

    // Submitted tasks that have not finished; above zero means busy.
    int pendingCount() const { return state_->pending; }

    // `task` is a callable without arguments giving a value or a
    // QCoro::Task; the result completes with its value or its failure.
    template <typename F> auto run(F task) {
        using R = std::invoke_result_t<F &>;
        ++state_->pending;
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        QFuture<void> previous = state_->tail;
        state_->tail = done->future();
        if constexpr (detail::IsTask<R>::value)
            return runAfter<typename detail::IsTask<R>::value_type>(state_, previous, done, std::move(task));
        else
            return runAfter<R>(state_, previous, done, std::move(task));
    }

private:
    struct State {
        QFuture<void> tail = QtFuture::makeReadyFuture();
        int pending = 0;
    };

    template <typename T, typename F>
    static QCoro::Task<T> runAfter(std::shared_ptr<State> state, QFuture<void> previous,
                                   std::shared_ptr<QPromise<void>> done, F task) {
        if (!previous.isFinished())
            co_await previous;
        std::exception_ptr failure;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        try {
            if constexpr (detail::IsTask<std::invoke_result_t<F &>>::value) {
                if constexpr (std::is_void_v<T>) {
                    auto pendingTask = task();
                    co_await pendingTask;
                    result = true;
                } else {
                    auto pendingTask2 = task();
                    result = co_await pendingTask2;
                }
            } else if constexpr (std::is_void_v<T>) {
                task();
                result = true;
            } else {
                result = task();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done->finish();
        --state->pending;
        if (failure)
            std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<T>)
            co_return std::move(*result);
    }

    std::shared_ptr<State> state_;
};

// Awaits `task()` again while `shouldRetry(result)` holds, at most 3 runs,
// 200 ms apart; gives the last result. A failure ends it.
template <typename F, typename Test>
auto retry(F task, Test shouldRetry) -> QCoro::Task<typename detail::IsTask<std::invoke_result_t<F &>>::value_type> {
    for (int attempt = 1;; ++attempt) {
        auto pendingTask = task();
        auto result = co_await pendingTask;
        if (!shouldRetry(result) || attempt >= 3)
            co_return result;
        auto pendingSleepFor = QCoro::sleepFor(std::chrono::milliseconds(200));
        co_await pendingSleepFor;
    }
}

// The single wrapper every core call runs through.
template <typename F>
auto handleWatch(F task) -> QCoro::Task<typename detail::IsTask<std::invoke_result_t<F &>>::value_type> {
    auto pendingTask = task();
    co_return co_await pendingTask;
}

// Runs `callback` after the next rendered frame. The view layer installs
// the frame hook; it answers false when frames are not being produced.
// Without a hook (headless) or when it declines, the callback runs on the
// next turn of the event loop.
using FrameHook = std::function<bool(std::function<void()> callback)>;
void setFrameHook(FrameHook hook);
void runAfterFrame(std::function<void()> callback);

} // namespace veltrin
