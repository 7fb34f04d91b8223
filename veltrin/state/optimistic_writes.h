#pragma once

// Optimistic database writes for the database-backed list cells.
//
// A list cell holds an in-memory copy of a database query's result and is
// fed by the query's watch. A user's change is applied to the cell first and
// written afterwards:
//
//     cell->optimistic(next, [next] { return database().scriptsDao().putAll(rows); });
//
// - the cell holds `next` at once (watchers hear of it when it differs);
// - the write runs; when it fails, the previous list comes back, but only
//   while the cell still holds the very list this operation set (a later
//   operation's list is never overwritten), and the failure is logged and
//   shown ("databaseWriteFailedTip");
// - while any write of the cell runs, database events are held back (the
//   cell keeps its optimistic list); when the last one ends after an event
//   was held back, the cell reads its query once and takes that result.
//
// Every running write is also counted process-wide: the exit sequence awaits
// drainDatabaseWrites() so that no accepted change is lost at exit.
//
// All of this runs on the event loop's thread; nothing locks.

#include "veltrin/cells/cells.h"
#include "veltrin/database/database.h"

#include <QFuture>
#include <QPromise>
#include <exception>
#include <functional>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace veltrin {

using DatabaseWrite = std::function<QCoro::Task<void>()>;

// Completes once no tracked write of any list cell runs, writes started
// while it waits included. Completes at once when none runs; never fails.
QCoro::Task<void> drainDatabaseWrites();
// The number of tracked writes running now (all cells).
qsizetype runningDatabaseWrites();

// Logs "Optimistic database write failed: <short error>" at warning level
// and shows databaseWriteFailedTip as an error notice (when a presenter is
// installed).
void reportOptimisticFailure(std::exception_ptr error);
// Logs "Database read-back failed: <short error>" at warning level.
void reportReread(std::exception_ptr error);

// The write count of one list cell: how many tracked operations run, and
// whether a database event was refused while they ran.
class Writes : public std::enable_shared_from_this<Writes> {
public:
    explicit Writes(std::function<void()> reread) : reread_(std::move(reread)) {}

    // Runs `operation` under the count (and in the process-wide set). The
    // operation starts at once, so what it does before its first wait
    // happens before anything else runs. Completes or fails as the
    // operation does; either way the count goes down afterwards, and when it
    // reaches 0 after a refused event, the cell re-reads once.
    QCoro::Task<void> track(DatabaseWrite operation);

    // True when no tracked operation runs; otherwise notes that an event was
    // refused and gives false.
    bool admit();

    qint64 pending() const { return pending_; }
    bool stale() const { return stale_; }

private:
    static QCoro::Task<void> run(std::shared_ptr<Writes> self, DatabaseWrite operation);
    void ended();

    std::function<void()> reread_;
    qint64 pending_ = 0;
    bool stale_ = false;
};

// Sets `next` (apply), awaits the write and, when it fails, sets `previous`
// again when the cell still holds what `apply` set (`current` gives the
// identity stamp of the cell's list, `apply` the stamp of the list it set).
// Fails with the write's error.
template <typename L>
QCoro::Task<void> persistOptimistically(L previous, L next, std::function<quint64()> current,
                                        std::function<quint64(L)> apply, DatabaseWrite write) {
    const L restored = previous;
    const quint64 stamp = apply(next);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> writing = write();
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (current() == stamp)
        apply(restored);
    std::rethrow_exception(failure);
}

namespace detail {
// Runs the task and reports its failure; for fire-and-forget writes.
QCoro::Task<void> reportingOptimisticFailure(QCoro::Task<void> task);
} // namespace detail

// The optimistic write of a list cell `C` holding lists `L` (every list
// cell: `C` has setList(L), listStamp(), mounted() and writes()): `next`
// replaces `previous` at once, the write runs under the cell's count, and a
// failed write restores `previous` while the cell still holds `next`. The
// cell is held weakly: a write that outlives it changes nothing.
template <typename C, typename L>
QCoro::Task<void> optimisticListWrite(const std::shared_ptr<C> &cell, L previous, L next, DatabaseWrite write) {
    std::function<quint64()> current = [weak = std::weak_ptr<C>(cell)]() -> quint64 {
        auto held = weak.lock();
        return held ? held->listStamp() : 0;
    };
    std::function<quint64(L)> apply = [weak = std::weak_ptr<C>(cell)](L list) -> quint64 {
        auto held = weak.lock();
        if (!held || !held->mounted())
            return 0;
        held->setList(std::move(list));
        return held->listStamp();
    };
    DatabaseWrite operation = [previous = std::move(previous), next = std::move(next), current, apply,
                               write]() -> QCoro::Task<void> {
        return persistOptimistically<L>(previous, next, current, apply, write);
    };
    return cell->writes().track(std::move(operation));
}

// One read of a list cell's query (`read`); its result is taken when the
// cell still lives, is mounted and no write runs by then.
template <typename C, typename L>
QCoro::Task<void> rereadList(std::weak_ptr<C> weak, std::function<QCoro::Task<L>()> read) {
    std::optional<L> result;
    try {
        QCoro::Task<L> reading = read();
        result.emplace(co_await reading);
    } catch (...) {
        reportReread(std::current_exception());
        co_return;
    }
    auto cell = weak.lock();
    if (!cell || !cell->mounted())
        co_return;
    if (cell->writes().admit())
        cell->setList(std::move(*result));
}

// The base of a list cell whose state is loading / data / error of a list
// (or map) L read from the database. Derived cells give the query
// (watchList and readList) and their operations build the next list from
// list() and call optimistic().
template <typename L>
class OptimisticMixin : public Notifier<AsyncValue<L>>, public std::enable_shared_from_this<OptimisticMixin<L>> {
public:
    using List = L;

    // The current list: the loaded data; while loading or failed, the last
    // data still carried, else an empty list.
    L list() const {
        if (!this->mounted())
            return L();
        const AsyncValue<L> &state = this->state();
        return state.valueOrNull().value_or(L());
    }
    // Makes `next` the loaded list.
    void setList(L next) {
        ++stamp_;
        this->setState(AsyncValue<L>::data(std::move(next)));
    }
    // Changes with every list the cell takes.
    quint64 listStamp() const { return stamp_; }

    QCoro::Task<void> optimisticAsync(L next, DatabaseWrite write) {
        return optimisticListWrite<OptimisticMixin, L>(this->shared_from_this(), list(), std::move(next),
                                                       std::move(write));
    }

    // The same, with a failure reported (logged and shown) instead of passed
    // on; returns at once.
    void optimistic(L next, DatabaseWrite write) {
        detail::reportingOptimisticFailure(optimisticAsync(std::move(next), std::move(write)));
    }

    // Starts one read of the query; its result is taken when the cell is
    // still this object's and no write runs by then.
    void reread() {
        if (!oneShot_)
            return;
        rereadList<OptimisticMixin, L>(this->weak_from_this(), oneShot_);
    }

    Writes &writes() {
        if (!writes_) {
            std::weak_ptr<OptimisticMixin> weak = this->weak_from_this();
            writes_ = std::make_shared<Writes>([weak] {
                if (auto cell = weak.lock())
                    cell->reread();
            });
        }
        return *writes_;
    }

    AsyncValue<L> build() override {
        // A result the database hands back before the watch call returns
        // becomes the first state instead of being overwritten by it.
        building_ = true;
        early_.reset();
        auto subscription = std::make_shared<DatabaseSubscription>(settled());
        building_ = false;
        this->ref().onDispose([subscription] { subscription->close(); });
        std::optional<AsyncValue<L>> first = std::move(early_);
        early_.reset();
        if (first) {
            ++stamp_;
            return *first;
        }
        return AsyncValue<L>::loading();
    }

protected:
    // The query's watch: every result, and its failure.
    virtual DatabaseSubscription watchList(std::function<void(L)> onData,
                                           std::function<void(std::exception_ptr)> onError) = 0;
    // The same query, read once.
    virtual QCoro::Task<L> readList() = 0;

    // Stores the one-shot read and subscribes to the watch, letting through
    // only the events admit() lets pass.
    DatabaseSubscription settled() {
        std::weak_ptr<OptimisticMixin> weak = this->weak_from_this();
        oneShot_ = [weak]() -> QCoro::Task<L> {
            auto cell = weak.lock();
            if (!cell)
                return readyList();
            return cell->readList();
        };
        return watchList(
            [weak](L list) {
                auto cell = weak.lock();
                if (!cell || !cell->mounted() || !cell->writes().admit())
                    return;
                if (cell->building_)
                    cell->early_ = AsyncValue<L>::data(std::move(list));
                else
                    cell->setList(std::move(list));
            },
            [weak](std::exception_ptr error) {
                auto cell = weak.lock();
                // Failures are not held back: the cell shows them at once.
                if (!cell || !cell->mounted())
                    return;
                if (cell->building_) {
                    cell->early_ = AsyncValue<L>::error(error);
                    return;
                }
                ++cell->stamp_;
                cell->setState(AsyncValue<L>::error(error, cell->state().valueOrNull()));
            });
    }

private:
    static QCoro::Task<L> readyList() { co_return L(); }

    std::shared_ptr<Writes> writes_;
    std::function<QCoro::Task<L>()> oneShot_;
    quint64 stamp_ = 0;
    bool building_ = false;
    std::optional<AsyncValue<L>> early_;
};

} // namespace veltrin
