/*
 * Turns start, restart and close requests into one serial sequence of work on a single core
 * process and its transport. Each request gets a revision and joins a queue; one worker coroutine
 * repeatedly takes the newest intent, reconciles the real state with it, and settles the queued
 * commands that the result covers. Long waits also wake on a changed intent, so a start nobody
 * wants any more is abandoned and its process stopped. Transport events run beside the worker:
 * losing the running session publishes a failure and begins a stop, which the worker awaits before
 * its next step. A process whose exit was not confirmed is remembered and stopped again before
 * later work.
 */
#include "veltrin/core/core_lifecycle.h"

#include "veltrin/common/constants.h"
#include "veltrin/common/logger.h"

#include <QTimer>
#include <algorithm>

namespace veltrin {

VELTRIN_ENUM_TABLE(DesktopCorePhase)
VELTRIN_ENUM_TABLE(CoreLifecycleOutcome)

using core_async::Completer;
using core_async::kForever;

namespace {

QString nullOr(const std::optional<QString> &text) { return text ? *text : QStringLiteral("null"); }

// Opens the binding's transport and settles `done` with the outcome.
QCoro::Task<void> openLifecycleBinding(DesktopCoreTransportBinding *binding, Completer<bool> done) {
    // Both outcomes have to go into `done`, because ensureTransportReady does not await this task
    // and an exception leaving it would reach nobody.
    try {
        co_await binding->open();
        done.complete(true);
    } catch (...) {
        done.fail(std::current_exception());
    }
}

// A lease's stop, its failure captured rather than raised: each caller
// decides what a failed stop means for it.
struct LeaseStop {
    CoreProcessStopResult result;
    std::exception_ptr error;
};

// Callers must often await more cleanup after a failed stop, and C++ forbids `co_await` inside a
// catch handler, so the failure is handed back as a value. The lease is taken by value to keep it
// alive while the coroutine is suspended.
QCoro::Task<LeaseStop> stopCapturing(std::shared_ptr<CoreProcessLease> lease) {
    LeaseStop stop;
    try {
        QCoro::Task<CoreProcessStopResult> stopping = lease->stop();
        stop.result = co_await stopping;
    } catch (...) {
        stop.error = std::current_exception();
    }
    co_return stop;
}

} // namespace

// ----------------------------------------------------------------- failure

QString DesktopCoreFailure::toString() const {
    // Absent optional fields print as "null", so a command refused after close shows `session:
    // null, owner: null, pid: null`, while code, phase and revision are present in each text.
    return QStringLiteral("DesktopCoreFailure(") + code + QStringLiteral(", ") + veltrin::toString(phase) +
           QStringLiteral(", revision: ") + QString::number(revision) + QStringLiteral(", session: ") +
           nullOr(sessionId) + QStringLiteral(", owner: ") +
           nullOr(owner ? std::optional<QString>(veltrin::toString(*owner)) : std::nullopt) +
           QStringLiteral(", pid: ") + nullOr(pid ? std::optional<QString>(QString::number(*pid)) : std::nullopt) +
           QStringLiteral(", generation: ") +
           nullOr(connectionGeneration ? std::optional<QString>(QString::number(*connectionGeneration))
                                       : std::nullopt) +
           QStringLiteral(", cause: ") + nullOr(cause ? std::optional<QString>(compactError(cause)) : std::nullopt) +
           QStringLiteral(", crash: ") + nullOr(crashHeadline) + QStringLiteral(")");
}

// The text is kept in `what_` because the returned pointer must outlive this call; the next call
// overwrites it. Building the text can throw, and an exception leaving a noexcept function would
// end the program, hence the fixed fallback.
const char *DesktopCoreFailure::what() const noexcept {
    try {
        what_ = toString().toUtf8();
    } catch (...) {
        return "DesktopCoreFailure";
    }
    return what_.constData();
}

// --------------------------------------------------------- helper records

struct DesktopCoreLifecycle::SessionDisconnect {
    // The session is held by pointer because disconnectFor and clearSession recognise a record by
    // the identity of its session.
    std::shared_ptr<const DesktopCoreSession> session;
    Completer<bool> seen;

    // Only the session's own connection counts: for a session of generation 5, a late disconnect
    // of generation 4 leaves `seen` open.
    void record(int generation) {
        if (generation == session->connectionGeneration)
            seen.complete(true);
    }
    bool isCompleted() const { return seen.isCompleted(); }
};

// Waits for the core's pipe connection during one start. Subscribed before
// the launch, so an early connection is not missed; its time limit starts
// with `arm`, after the launcher returned.
class DesktopCoreLifecycle::ConnectionWaiter {
    // Shared with the event listener and the timer callback, so either can still run after the
    // waiter itself is gone.
    struct State {
        Completer<TransportConnected> done;
        std::optional<TransportConnected> connection;
        bool lost = false;
        QTimer *timer = nullptr;
    };

public:
    ConnectionWaiter(core_async::EventStream<DesktopTransportEvent> &events, std::chrono::milliseconds limit)
        : state_(std::make_shared<State>()), limit_(limit) {
        auto state = state_;
        subscription_ = events.listen(
            [state](const DesktopTransportEvent &event) {
                if (const auto *connected = std::get_if<TransportConnected>(&event)) {
                    // The first connection wins; a later one neither replaces the stored
                    // generation nor settles `done` again.
                    if (!state->done.isCompleted()) {
                        state->connection = *connected;
                        state->done.complete(*connected);
                    }
                } else if (const auto *failed = std::get_if<TransportFailed>(&event)) {
                    // Before a connection, a transport failure ends the wait with that error.
                    // After one, `done` is already settled, so the failure can only be noted in
                    // `lost`, which startSession reads once its wait returns.
                    if (!state->done.isCompleted())
                        state->done.fail(failed->error);
                    else if (state->connection)
                        state->lost = true;
                } else if (const auto *disconnected = std::get_if<TransportDisconnected>(&event)) {
                    // A disconnect of another generation says nothing about the connection that
                    // was accepted, so it is ignored.
                    if (state->connection && disconnected->generation == state->connection->generation)
                        state->lost = true;
                }
            },
            {},
            [state] {
                // The stream's end counts as a loss when a connection had been made, and otherwise
                // fails the wait at once instead of leaving it to the time limit.
                if (state->connection)
                    state->lost = true;
                state->done.fail(
                    std::make_exception_ptr(CoreStateError(QStringLiteral("Core transport closed before connection"))));
            });
    }
    ~ConnectionWaiter() { cancel(); }

    void arm() {
        // A second call keeps the running timer, so it cannot extend the limit.
        if (state_->timer)
            return;
        auto state = state_;
        state->timer = new QTimer;
        state->timer->setSingleShot(true);
        QObject::connect(state->timer, &QTimer::timeout, [state] {
            state->done.fail(
                std::make_exception_ptr(CoreTimeoutError(QStringLiteral("Core transport connection timed out"))));
        });
        state->timer->start(limit_);
    }
    Completer<TransportConnected> done() const { return state_->done; }
    bool lost() const { return state_->lost; }
    // Runs explicitly at the end of startSession and again from the destructor, so it must bear
    // repetition; clearing the timer pointer keeps the second run from touching a timer already
    // given up for deletion.
    void cancel() {
        if (state_->timer) {
            state_->timer->stop();
            // Deletion is left to the event loop in case this call was reached from the timer's
            // own timeout signal. It also drops the callback's reference to the shared state.
            state_->timer->deleteLater();
            state_->timer = nullptr;
        }
        subscription_.cancel();
        // Nobody reads this outcome; it releases whoever still waits.
        state_->done.fail(std::make_exception_ptr(CoreStateError(QStringLiteral("Connection wait cancelled"))));
    }

private:
    std::shared_ptr<State> state_;
    std::chrono::milliseconds limit_;
    core_async::EventStream<DesktopTransportEvent>::Subscription subscription_;
};

// --------------------------------------------------------------- lifecycle

DesktopCoreLifecycle::DesktopCoreLifecycle(std::shared_ptr<CoreLauncherResolver> resolver,
                                           TransportFactory transportFactory, DesktopCoreTimeouts timeouts)
    : resolver_(std::move(resolver)), transportFactory_(std::move(transportFactory)), timeouts_(timeouts),
      binding_(std::make_unique<DesktopCoreTransportBinding>(transportFactory_())) {
    // Listens to the binding rather than to one transport, so this single subscription goes on
    // serving after replaceTransport has swapped the transport underneath.
    transportSubscription_ =
        binding_->events().listen([this](const DesktopTransportEvent &event) { handleTransportEvent(event); });
}

// The listener captures `this`, so it must be detached before the members go away.
DesktopCoreLifecycle::~DesktopCoreLifecycle() { transportSubscription_.cancel(); }

CoreLifecycleFuture DesktopCoreLifecycle::start() { return submit(Target::running); }
CoreLifecycleFuture DesktopCoreLifecycle::restart() { return submit(Target::restarted); }

// The first close is remembered because `closing_` is set from then on: a second pass through
// submit would be refused with `lifecycle_closed` instead of sharing the result.
CoreLifecycleFuture DesktopCoreLifecycle::close() {
    if (!closeResult_)
        closeResult_ = submit(Target::closed);
    return *closeResult_;
}

// Queues a command and makes it the latest intent. The returned future shares its completion with
// the queued copy and settles when the worker reaches a result covering this revision, which may
// come from work begun for another command.
CoreLifecycleFuture DesktopCoreLifecycle::submit(Target target) {
    if (closing_) {
        DesktopCoreFailure closed;
        closed.code = QStringLiteral("lifecycle_closed");
        closed.phase = DesktopCorePhase::closed;
        closed.revision = revision_;
        CoreLifecycleFuture failed;
        failed.fail(std::make_exception_ptr(closed));
        return failed;
    }
    // Set at submission, not when the worker gets there, so later commands are refused at once and
    // a stop that a start or restart begins from now on is forced.
    if (target == Target::closed)
        closing_ = true;
    const Intent intent{++revision_, target};
    PendingCommand command{intent, CoreLifecycleFuture()};
    pending_.push_back(command);
    latest_ = intent;
    // The fresh completer is put in place before the old one completes. A waiter that wakes and
    // loops then picks up an unsettled one; otherwise it would see the same completed signal again
    // and spin.
    Completer<bool> changed = intentChanged_;
    intentChanged_ = Completer<bool>();
    changed.complete(true);
    ensureWorker();
    return command.completion;
}

// Keeps to one worker at a time. The flag is set before the call because a QCoro task runs at once
// up to its first suspension, and a command submitted during that stretch must not start a second
// worker.
void DesktopCoreLifecycle::ensureWorker() {
    if (workerRunning_)
        return;
    workerRunning_ = true;
    runWorker();
}

QCoro::Task<void> DesktopCoreLifecycle::runWorker() {
    while (!pending_.empty()) {
        // A lost core is still being stopped. Waiting here keeps a new core from starting beside
        // it and lets runPostLossStop record an unconfirmed exit before reconcile looks for one.
        if (postLossStop_) {
            Completer<bool> stopping = *postLossStop_;
            co_await stopping.waitFor(kForever);
        }
        // Read after the wait above, so commands that arrived meanwhile are merged into one step
        // towards the newest target.
        const Intent intent = latest_;
        std::exception_ptr error;
        Achievement achievement = Achievement::idle;
        try {
            achievement = co_await reconcile(intent);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            // The intent may have moved on during the work, so the result is judged against the
            // newest target. If a restart (revision 2) arrives while a start (revision 1) is
            // launching, the fresh session satisfies both. If the result falls short, nothing is
            // settled and the loop goes round again with the newer intent.
            const Intent latest = latest_;
            if (satisfies(achievement, latest.target))
                completeUpTo(latest);
            continue;
        }
        DesktopCoreFailure failed;
        try {
            std::rethrow_exception(error);
        } catch (const DesktopCoreFailure &f) {
            failed = f;
        } catch (...) {
            // Other exceptions are wrapped so that each failed command receives a
            // DesktopCoreFailure, with the original kept as `cause`.
            failed.code = QStringLiteral("lifecycle_error");
            failed.phase = state_.phase;
            failed.revision = intent.revision;
            failed.cause = error;
        }
        commonPrint().log(QStringLiteral("Core lifecycle: ") + failed.toString(), LogLevel::warning);
        // The failed phase is published only when no newer command exists. With a newer one, just
        // the commands up to the failed revision fail, and the loop works on the rest.
        if (latest_.revision == intent.revision) {
            publish({DesktopCorePhase::failed, nullptr});
            failUpTo(intent.revision, failed);
        } else if (latest_.target != Target::closed) {
            failUpTo(intent.revision, failed);
        }
        // Else a newer close is pending; it completes these commands.
    }
    workerRunning_ = false;
    if (!pending_.empty())
        ensureWorker();
}

// Settles the commands up to `latest`. They are taken out of `pending_` first, so a command
// submitted in response to a completion cannot disturb the loop over them.
void DesktopCoreLifecycle::completeUpTo(const Intent &latest) {
    std::vector<PendingCommand> done;
    auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                       [&](const PendingCommand &c) { return c.intent.revision > latest.revision; });
    done.assign(split, pending_.end());
    pending_.erase(split, pending_.end());
    for (auto &command : done) {
        CoreLifecycleOutcome outcome = CoreLifecycleOutcome::applied;
        // Only the newest command is `applied`. With start 1, restart 2 and a fresh session, 1 is
        // `coalesced`; with start 1 and close 2, 1 is `superseded`, since its goal was dropped.
        if (command.intent.revision != latest.revision)
            outcome = targetsCoalesce(command.intent.target, latest.target) ? CoreLifecycleOutcome::coalesced
                                                                            : CoreLifecycleOutcome::superseded;
        command.completion.complete(CoreLifecycleResult{outcome});
    }
}

// Commands newer than `revision` stay queued for the worker's next round; the others all receive
// the same failure.
void DesktopCoreLifecycle::failUpTo(qint64 revision, const DesktopCoreFailure &failure) {
    std::vector<PendingCommand> done;
    auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                       [&](const PendingCommand &c) { return c.intent.revision > revision; });
    done.assign(split, pending_.end());
    pending_.erase(split, pending_.end());
    for (auto &command : done)
        command.completion.fail(std::make_exception_ptr(failure));
}

// A restart accepts only a session started by this step, so finding one already running does not
// complete it, whereas a plain start accepts either.
bool DesktopCoreLifecycle::satisfies(Achievement achievement, Target target) {
    switch (target) {
    case Target::running:
        return achievement == Achievement::runningFresh || achievement == Achievement::runningExisting;
    case Target::restarted:
        return achievement == Achievement::runningFresh;
    case Target::stopped:
        return achievement == Achievement::idle;
    case Target::closed:
        return achievement == Achievement::closed;
    }
    return false;
}

bool DesktopCoreLifecycle::targetsCoalesce(Target a, Target b) {
    auto runs = [](Target t) { return t == Target::running || t == Target::restarted; };
    return a == b || (runs(a) && runs(b));
}

// Looks at the newest intent, not the one being worked on. That can change at each suspension, so
// the start path asks again after its awaits.
bool DesktopCoreLifecycle::wanted() const {
    return latest_.target == Target::running || latest_.target == Target::restarted;
}

// ----------------------------------------------------------- reconciling

QCoro::Task<DesktopCoreLifecycle::Achievement> DesktopCoreLifecycle::reconcile(Intent intent) {
    // Comes before any other work: unless this is a close, an unconfirmed exit throws here, so no
    // new core is started while the previous one may still be alive.
    if (unconfirmedLease_)
        co_await stopUnconfirmedLease(unconfirmedLease_, intent.target == Target::closed);
    switch (intent.target) {
    case Target::closed: {
        if (session_)
            co_await stopSession(session_, intent.revision, true);
        // Detached before the binding closes, so the events of this intended shutdown do not reach
        // handleTransportEvent.
        transportSubscription_.cancel();
        try {
            co_await binding_->close();
        } catch (const std::exception &e) {
            commonPrint().log(QStringLiteral("Core transport close failed: ") + compactError(e), LogLevel::warning);
        }
        // The order matters: publish drops states once `streamsClosed_` is set, so the closed
        // state has to go out before the flag and before the streams end.
        publish({DesktopCorePhase::closed, nullptr});
        streamsClosed_ = true;
        states_.close();
        failures_.close();
        co_return Achievement::closed;
    }
    case Target::stopped:
        if (session_)
            co_await stopSession(session_, intent.revision, false);
        // If a newer command has replaced the stop, idle is not announced, and the worker moves
        // straight on to the new target.
        if (latest_.target == Target::stopped)
            publish({DesktopCorePhase::idle, nullptr});
        co_return Achievement::idle;
    case Target::restarted:
        if (session_)
            co_await stopSession(session_, intent.revision, closing_);
        // The target may have turned to stopped or closed while the old session was being stopped,
        // in which case no core is launched.
        if (!wanted())
            co_return abandonedStart();
        co_return co_await startForIntent(intent);
    case Target::running:
        if (session_ && state_.phase == DesktopCorePhase::running)
            co_return Achievement::runningExisting;
        // A session outside the running phase is one whose earlier stop threw and left it in
        // place; it must be stopped before another is started.
        if (session_) {
            co_await stopSession(session_, intent.revision, closing_);
            if (!wanted())
                co_return abandonedStart();
        }
        co_return co_await startForIntent(intent);
    }
    co_return Achievement::idle;
}

QCoro::Task<DesktopCoreLifecycle::Achievement> DesktopCoreLifecycle::startForIntent(Intent intent) {
    const bool running = co_await startSession(intent.revision);
    co_return running ? Achievement::runningFresh : abandonedStart();
}

// Reports idle for a start that was given up. The worker compares this with the newest target, so
// a stop followed quickly by another start leads to one more round instead of completing the
// start.
DesktopCoreLifecycle::Achievement DesktopCoreLifecycle::abandonedStart() {
    if (latest_.target == Target::stopped)
        publish({DesktopCorePhase::idle, nullptr});
    return Achievement::idle;
}

// Returns true once the session is published as running and false when the start was abandoned
// because it was no longer wanted; failures are thrown. Each `break` leaves the one-pass loop with
// `outcome` still false, and each path that obtained a lease either hands it to the session or
// stops it.
QCoro::Task<bool> DesktopCoreLifecycle::startSession(qint64 revision) {
    const QString sessionId = newCoreSessionId();
    publish({DesktopCorePhase::starting, nullptr});
    std::shared_ptr<CoreProcessLease> lease;
    // Set before each cleanObsoleteLease call in the loop, so that if the cleanup itself throws,
    // the code after the loop does not stop the same lease a second time.
    bool released = false;
    std::unique_ptr<ConnectionWaiter> waiter;
    std::exception_ptr error;
    bool outcome = false;
    try {
        do {
            if (!co_await ensureTransportReady())
                break;
            std::shared_ptr<CoreProcessLauncher> launcher = co_await resolver_->resolve();
            if (!wanted())
                break;
            waiter = std::make_unique<ConnectionWaiter>(binding_->events(), timeouts_.connection);
            const QString pipeName = binding_->current()->pipeName();
            lease = co_await launcher->start(pipeName, sessionId);
            waiter->arm();
            if (lease->sessionId() != sessionId) {
                released = true;
                co_await cleanObsoleteLease(lease, revision);
                throw failure(QStringLiteral("session_mismatch"), DesktopCorePhase::starting, revision, nullptr, lease);
            }
            // The launch took time, and the process now exists, so giving up requires stopping it
            // and not merely returning.
            if (!wanted()) {
                released = true;
                co_await cleanObsoleteLease(lease, revision);
                break;
            }
            const std::optional<TransportConnected> connected = co_await waitForConnectionWhileWanted(*waiter);
            if (!connected || !wanted()) {
                released = true;
                co_await cleanObsoleteLease(lease, revision);
                break;
            }
            // The connection came but dropped again before this coroutine resumed.
            // handleTransportEvent does not act on that while the phase is starting, so without
            // this check a dead session would be published as running.
            if (waiter->lost()) {
                released = true;
                co_await cleanObsoleteLease(lease, revision);
                throw failure(QStringLiteral("unexpected_disconnect"), DesktopCorePhase::starting, revision, nullptr,
                              lease, connected->generation);
            }
            std::exception_ptr peerError;
            try {
                // The connection is checked against the pid of the process just launched. A
                // mismatch is captured because the lease must be stopped with an await, which a
                // catch handler does not allow.
                checkCorePeer(*connected, lease->pid());
            } catch (...) {
                peerError = std::current_exception();
            }
            if (peerError) {
                released = true;
                co_await cleanObsoleteLease(lease, revision);
                throw failure(QStringLiteral("peer_pid_mismatch"), DesktopCorePhase::starting, revision, nullptr, lease,
                              connected->generation, peerError);
            }
            auto session =
                std::make_shared<const DesktopCoreSession>(DesktopCoreSession{sessionId, lease, connected->generation});
            // `session_` is set before the state is published, and both hold the same pointer,
            // because handleLoss ignores a loss when they differ. On this path nothing is awaited
            // after the `lost` check.
            session_ = session;
            disconnect_ = std::make_shared<SessionDisconnect>(SessionDisconnect{session, Completer<bool>()});
            publish({DesktopCorePhase::running, session});
            commonPrint().log(QStringLiteral("Core session %1 running, pid %2").arg(sessionId).arg(lease->pid()),
                              LogLevel::info);
            outcome = true;
        } while (false);
    } catch (...) {
        error = std::current_exception();
    }
    // Done for success, abandonment and failure alike; from here on, losses are handled by
    // handleTransportEvent.
    if (waiter)
        waiter->cancel();
    if (!error)
        co_return outcome;

    // Reached, for instance, when the connection wait times out: the process was launched, but
    // nobody has stopped it yet.
    if (lease && !released) {
        std::exception_ptr releaseError;
        try {
            co_await cleanObsoleteLease(lease, revision);
        } catch (...) {
            releaseError = std::current_exception();
        }
        // A failed cleanup takes precedence over the original error. If the connection timed out
        // and the process then did not confirm its exit, the command fails with
        // `process_exit_unconfirmed`, because that leftover process affects the next command.
        if (releaseError) {
            try {
                std::rethrow_exception(releaseError);
            } catch (const DesktopCoreFailure &) {
                std::rethrow_exception(releaseError);
            } catch (...) {
            }
        }
    }
    try {
        std::rethrow_exception(error);
    } catch (const DesktopCoreFailure &) {
        throw;
    } catch (...) {
        // `lease` may still be null here, for example when the resolver failed; the failure then
        // carries no session, owner or pid.
        throw failure(QStringLiteral("start_failed"), DesktopCorePhase::starting, revision, nullptr, lease,
                      std::nullopt, error);
    }
}

QCoro::Task<bool> DesktopCoreLifecycle::ensureTransportReady() {
    const DesktopTransportState current = binding_->state();
    // A transport still connected without a session holds a previous core's connection, which the
    // next core must not inherit, so it is replaced just like a failed or closed one.
    if (current == DesktopTransportState::failed || current == DesktopTransportState::closed ||
        (current == DesktopTransportState::connected && !session_))
        co_await replaceTransport();
    const DesktopTransportState now = binding_->state();
    if (now == DesktopTransportState::ready || now == DesktopTransportState::connected)
        co_return true;

    // The open's outcome, or the time-out when that comes first.
    Completer<bool> opened;
    // Started without awaiting it, so the loop below can react to a changed intent while the open
    // is in progress.
    openLifecycleBinding(binding_.get(), opened);
    QTimer::singleShot(timeouts_.transportOpen, [opened]() mutable {
        opened.fail(std::make_exception_ptr(CoreTimeoutError(QStringLiteral("Core transport open timed out"))));
    });
    for (;;) {
        Completer<bool> changed = intentChanged_;
        co_await core_async::waitForEither(opened, changed);
        // The open's outcome is looked at before the intent. `take` raises a failed open or the
        // time-out, so true means that the transport really opened; a change that still wants a
        // core just waits on.
        if (opened.isCompleted()) {
            opened.take();
            co_return true;
        }
        if (!wanted())
            co_return false;
    }
}

QCoro::Task<std::optional<TransportConnected>>
DesktopCoreLifecycle::waitForConnectionWhileWanted(ConnectionWaiter &waiter) {
    // Follows the same pattern as ensureTransportReady. None means the start is no longer wanted,
    // while a time-out, transport failure or closed stream is raised by `take`.
    const Completer<TransportConnected> done = waiter.done();
    for (;;) {
        Completer<bool> changed = intentChanged_;
        co_await core_async::waitForEither(done, changed);
        if (done.isCompleted()) {
            std::optional<TransportConnected> connected = done.take();
            co_return connected;
        }
        if (!wanted())
            co_return std::nullopt;
    }
}

// Stops a process that never became a session, returning normally only when its exit is confirmed.
// Otherwise the lease is kept in `unconfirmedLease_`, so that the next reconcile stops it again,
// and a failure is thrown.
QCoro::Task<void> DesktopCoreLifecycle::cleanObsoleteLease(std::shared_ptr<CoreProcessLease> lease, qint64 revision) {
    QCoro::Task<LeaseStop> stopping = stopCapturing(lease);
    const LeaseStop stopped = co_await stopping;
    const CoreProcessStopResult &result = stopped.result;
    const std::exception_ptr &error = stopped.error;
    if (error) {
        unconfirmedLease_ = lease;
        throw failure(QStringLiteral("process_cleanup_failed"), DesktopCorePhase::stopping, revision, nullptr, lease,
                      std::nullopt, error);
    }
    if (result.exited) {
        // Another lease may be the remembered one; confirming this exit proves nothing about that
        // process.
        if (unconfirmedLease_ == lease)
            unconfirmedLease_.reset();
        co_return;
    }
    unconfirmedLease_ = lease;
    throw failure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision, nullptr, lease);
}

QCoro::Task<void> DesktopCoreLifecycle::stopSession(std::shared_ptr<const DesktopCoreSession> session, qint64 revision,
                                                    bool forced) {
    // Leaving the running phase first makes handleTransportEvent treat the coming disconnect as
    // expected rather than as a loss.
    publish({DesktopCorePhase::stopping, nullptr});
    // Held locally, so it can still be asked after clearSession has dropped the member.
    std::shared_ptr<SessionDisconnect> record = disconnectFor(session);
    QCoro::Task<LeaseStop> stopping = stopCapturing(session->lease);
    const LeaseStop stopped = co_await stopping;
    const CoreProcessStopResult &result = stopped.result;
    const std::exception_ptr &error = stopped.error;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const DesktopCoreFailure &) {
            throw;
        } catch (...) {
        }
        // When forced, the session is let go despite the failed stop so the close can proceed.
        // Otherwise `session_` stays set, and the next command tries to stop it again.
        if (forced) {
            clearSession(session);
            co_return;
        }
        throw failure(QStringLiteral("stop_failed"), DesktopCorePhase::stopping, revision, session, nullptr,
                      std::nullopt, error);
    }
    if (!result.exited) {
        if (forced) {
            clearSession(session);
            co_return;
        }
        throw failure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision, session);
    }
    // Process exit and pipe disconnect are reported separately, so the disconnect gets up to 1 ms
    // to arrive. If it does, the transport can be kept; if not, it is replaced below unless the
    // lifecycle is closing.
    if (!record->isCompleted()) {
        Completer<bool> seen = record->seen;
        co_await seen.waitFor(std::chrono::milliseconds(1));
    }
    clearSession(session);
    if (record->isCompleted())
        co_return;
    // A connection of the old core must never be taken for the next one's.
    if (!closing_)
        co_await replaceTransport();
}

QCoro::Task<void> DesktopCoreLifecycle::stopUnconfirmedLease(std::shared_ptr<CoreProcessLease> lease, bool forced) {
    QCoro::Task<LeaseStop> stopping = stopCapturing(lease);
    const LeaseStop stopped = co_await stopping;
    const CoreProcessStopResult &result = stopped.result;
    const std::exception_ptr &error = stopped.error;
    // A close tries once more but does not let the outcome hold it up. Without force, an error or
    // unconfirmed exit is thrown and the lease stays remembered, so each later command begins with
    // another stop.
    if (forced) {
        if (unconfirmedLease_ == lease)
            unconfirmedLease_.reset();
        co_return;
    }
    if (error)
        std::rethrow_exception(error);
    if (result.exited) {
        if (unconfirmedLease_ == lease)
            unconfirmedLease_.reset();
        co_return;
    }
    throw failure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, latest_.revision, nullptr,
                  lease);
}

std::shared_ptr<DesktopCoreLifecycle::SessionDisconnect>
DesktopCoreLifecycle::disconnectFor(const std::shared_ptr<const DesktopCoreSession> &session) {
    // The existing record is reused because it may already have seen the disconnect; a new one
    // would lose that.
    if (disconnect_ && disconnect_->session == session)
        return disconnect_;
    disconnect_ = std::make_shared<SessionDisconnect>(SessionDisconnect{session, Completer<bool>()});
    return disconnect_;
}

// Compares by identity, so clearing an old session cannot remove a newer one or its disconnect
// record.
void DesktopCoreLifecycle::clearSession(const std::shared_ptr<const DesktopCoreSession> &session) {
    if (session_ == session)
        session_.reset();
    if (disconnect_ && disconnect_->session == session)
        disconnect_.reset();
}

QCoro::Task<void> DesktopCoreLifecycle::replaceTransport() {
    std::shared_ptr<IpcCoreTransport> fresh = transportFactory_();
    co_await binding_->replace(fresh);
}

// ------------------------------------------------------------------- loss

void DesktopCoreLifecycle::handleTransportEvent(const DesktopTransportEvent &event) {
    const auto *disconnected = std::get_if<TransportDisconnected>(&event);
    // Recorded before the phase check, since stopSession waits for this event during the stopping
    // phase, when the rest of the handler returns early.
    if (disconnected && disconnect_)
        disconnect_->record(disconnected->generation);
    if (state_.phase != DesktopCorePhase::running || !state_.session)
        return;
    // With a session of generation 5, a disconnect of generation 4 belongs to an earlier
    // connection and is no loss. A TransportFailed event is acted on without such a comparison.
    if (disconnected && disconnected->generation == state_.session->connectionGeneration) {
        std::exception_ptr cause;
        if (disconnected->error)
            cause = std::make_exception_ptr(CoreStateError(*disconnected->error));
        handleLoss(QStringLiteral("unexpected_disconnect"), cause);
    } else if (const auto *failed = std::get_if<TransportFailed>(&event)) {
        handleLoss(QStringLiteral("transport_failed"), failed->error);
    }
}

void DesktopCoreLifecycle::handleLoss(const QString &code, std::exception_ptr cause) {
    // One loss can show up as several events, such as a disconnect followed by a transport
    // failure. Only the first one counts, as it clears the session and starts the stop.
    if (postLossStop_ || !session_ || session_ != state_.session)
        return;
    const std::shared_ptr<const DesktopCoreSession> session = session_;
    clearSession(session);
    DesktopCoreFailure lost =
        failure(code, DesktopCorePhase::running, revision_, session, nullptr, std::nullopt, cause);
    commonPrint().log(QStringLiteral("Core session lost: ") + lost.toString(), LogLevel::warning);
    publish({DesktopCorePhase::failed, nullptr});
    if (!streamsClosed_)
        failures_.add(lost);
    // Set before the stop starts, because the coroutine may finish without suspending and then
    // resets it itself. It receives its own copy of the completer, which stays usable after that
    // reset.
    postLossStop_.emplace();
    runPostLossStop(session->lease, *postLossStop_);
}

QCoro::Task<void> DesktopCoreLifecycle::runPostLossStop(std::shared_ptr<CoreProcessLease> lease, Completer<bool> done) {
    try {
        const CoreProcessStopResult result = co_await lease->stop();
        if (!result.exited)
            unconfirmedLease_ = lease;
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("Stopping the lost core failed: ") + compactError(e), LogLevel::warning);
        unconfirmedLease_ = lease;
    }
    // `unconfirmedLease_` is settled and the member reset before `done` completes, so the worker
    // it wakes sees the final state and no stop still in progress.
    postLossStop_.reset();
    done.complete(true);
}

// ---------------------------------------------------------------- helpers

DesktopCoreFailure DesktopCoreLifecycle::failure(const QString &code, DesktopCorePhase phase, qint64 revision,
                                                 const std::shared_ptr<const DesktopCoreSession> &session,
                                                 const std::shared_ptr<CoreProcessLease> &lease,
                                                 std::optional<int> generation, std::exception_ptr cause) const {
    DesktopCoreFailure f;
    f.code = code;
    f.phase = phase;
    f.revision = revision;
    // The session's own lease takes precedence over the separately passed one, and an explicit
    // generation over the session's. With neither session nor lease, the identifying fields stay
    // absent.
    const std::shared_ptr<CoreProcessLease> source = session ? session->lease : lease;
    if (session)
        f.sessionId = session->sessionId;
    else if (lease)
        f.sessionId = lease->sessionId();
    if (source) {
        f.owner = source->owner();
        f.pid = source->pid();
    }
    if (generation)
        f.connectionGeneration = generation;
    else if (session)
        f.connectionGeneration = session->connectionGeneration;
    f.cause = cause;
    // The crash line is fetched when the failure is built, so it can include output the process
    // wrote just before it died. The separate lease is asked only when the session's yielded
    // nothing.
    if (session)
        f.crashHeadline = session->lease->crashHeadline();
    if (!f.crashHeadline && lease)
        f.crashHeadline = lease->crashHeadline();
    return f;
}

// The current state is updated even after the streams have closed, because the worker and the loss
// handling read `state_` directly.
void DesktopCoreLifecycle::publish(DesktopCoreState state) {
    state_ = std::move(state);
    if (!streamsClosed_)
        states_.add(state_);
}

} // namespace veltrin
