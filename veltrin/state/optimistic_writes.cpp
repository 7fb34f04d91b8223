/*
 * Counts running database writes twice: per list cell in Writes, and process-wide in
 * InFlightWrites. Writes::run() raises both counts, awaits the operation and lowers both again,
 * whether it succeeded or failed. The last write to end wakes the waiting drains, and a cell's
 * last write triggers the read-back if an event was refused meanwhile.
 */
#include "veltrin/state/optimistic_writes.h"

#include "veltrin/common/logger.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/dialogs.h"

#include <vector>

namespace veltrin {

namespace {

// The process-wide running writes, and the drains waiting for them to end.
struct InFlightWrites {
    qsizetype running = 0;
    std::vector<std::shared_ptr<QPromise<void>>> drains;
};

InFlightWrites &inFlightWrites() {
    static InFlightWrites writes;
    return writes;
}

void writeStarted() { ++inFlightWrites().running; }

void writeEnded() {
    InFlightWrites &writes = inFlightWrites();
    if (--writes.running > 0)
        return;
    // The list is emptied before the promises finish: a woken waiter may call
    // drainDatabaseWrites() again and add to it, which would break a loop over the shared vector.
    std::vector<std::shared_ptr<QPromise<void>>> drains;
    drains.swap(writes.drains);
    for (const auto &drain : drains)
        drain->finish();
}

} // namespace

qsizetype runningDatabaseWrites() { return inFlightWrites().running; }

QCoro::Task<void> drainDatabaseWrites() {
    // Looks again after every wake: a write started while waiting (one
    // write's end starting another, say) is waited for too.
    while (inFlightWrites().running > 0) {
        auto drain = std::make_shared<QPromise<void>>();
        drain->start();
        inFlightWrites().drains.push_back(drain);
        QFuture<void> ended = drain->future();
        co_await ended;
    }
}

void reportOptimisticFailure(std::exception_ptr error) {
    commonPrint().log(QStringLiteral("Optimistic database write failed: ") + compactError(error), LogLevel::warning);
    if (dialogs().presenter())
        dialogs().showNotifier(currentAppLocalizations().databaseWriteFailedTip(), MessageLevel::error);
}

void reportReread(std::exception_ptr error) {
    commonPrint().log(QStringLiteral("Database read-back failed: ") + compactError(error), LogLevel::warning);
}

QCoro::Task<void> Writes::track(DatabaseWrite operation) { return run(shared_from_this(), std::move(operation)); }

// The shared pointer taken by value lives in the coroutine's frame and keeps the counter alive
// until the write ends, even when its cell is gone.
QCoro::Task<void> Writes::run(std::shared_ptr<Writes> self, DatabaseWrite operation) {
    ++self->pending_;
    writeStarted();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = operation();
        co_await running;
    } catch (...) {
        // Kept for later so that both counts go down before the error is passed on.
        failure = std::current_exception();
    }
    writeEnded();
    self->ended();
    if (failure)
        std::rethrow_exception(failure);
}

// With two writes running and one event refused, the first end takes the count from 2 to 1 and
// does nothing more; the second reaches 0 and reads back once.
void Writes::ended() {
    --pending_;
    if (pending_ == 0 && stale_) {
        // Cleared before the read-back, so that a refusal caused by a newer write can set it
        // again.
        stale_ = false;
        if (reread_)
            reread_();
    }
}

bool Writes::admit() {
    if (pending_ != 0) {
        stale_ = true;
        return false;
    }
    return true;
}

namespace detail {

QCoro::Task<void> reportingOptimisticFailure(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (...) {
        reportOptimisticFailure(std::current_exception());
    }
}

} // namespace detail

} // namespace veltrin
