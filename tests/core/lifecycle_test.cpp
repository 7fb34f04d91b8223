/*
 * Drives the core lifecycle, and the service and controller above it, with real child processes,
 * and checks how a request's future ends, which phase is left behind and whether the process still
 * lives. makeLifecycle or parts comes first in the process tests: it writes the scenario and
 * creates launcher_, whose launch count and leases are read afterwards. outcomeOf is used where a
 * request should succeed, since a failure would escape from it as an exception, and
 * lifecycleFailureOf where it should fail. Process ends and stream items may come in later steps
 * of the event loop, so they are polled with spinUntil. The tests at the end need no process and
 * check the crash text and the coroutine helpers alone.
 */
#include "tests/core/lifecycle_fixture.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/rpc_core_handler.h"

#include <QRegularExpression>

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

using Outcome = CoreLifecycleOutcome;

// Records what a stream carries.
template <typename T> struct StreamRecorder {
    std::vector<T> items;
    bool done = false;
    typename core_async::EventStream<T>::Subscription subscription;
    explicit StreamRecorder(core_async::EventStream<T> &stream) {
        // The callbacks hold this, so a recorder has to stay where it was built. Members are
        // destroyed in reverse order, so the subscription goes before the items and the flag its
        // callbacks write to.
        subscription = stream.listen([this](const T &item) { items.push_back(item); }, {}, [this] { done = true; });
    }
};

// Keeps the stream's order and repeats, so that one comparison catches a missing, an extra and a
// swapped phase.
std::vector<DesktopCorePhase> phasesOf(const std::vector<DesktopCoreState> &states) {
    std::vector<DesktopCorePhase> out;
    for (const auto &s : states)
        out.push_back(s.phase);
    return out;
}

} // namespace

TEST_F(LifecycleTest, StartRunsOneSessionAndASecondStartLaunchesNothing) {
    DesktopCoreLifecycle &lifecycle = makeLifecycle();
    // The expected list begins with starting, so the recorder has to listen before the first
    // request is made.
    StreamRecorder<DesktopCoreState> states(lifecycle.states());
    EXPECT_EQ(outcomeOf(lifecycle.start()), Outcome::applied);
    ASSERT_EQ(lifecycle.state().phase, DesktopCorePhase::running);
    // A copy, not a reference into the state: the pid is needed after close, when the lifecycle no
    // longer runs this session.
    const auto session = lifecycle.state().session;
    EXPECT_EQ(session->sessionId.size(), 32);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(session->sessionId).hasMatch());
    EXPECT_EQ(session->owner(), CoreProcessOwner::direct);
    EXPECT_TRUE(processAlive(session->pid()));

    // A start that finds a running core is applied without doing anything: the launch count stays
    // at 1 and the session is the same object as before.
    EXPECT_EQ(outcomeOf(lifecycle.start()), Outcome::applied);
    EXPECT_EQ(launcher_->launches, 1);
    EXPECT_EQ(lifecycle.state().session, session);

    // Both closes are requested before the event loop runs again, so the second joins the first
    // instead of stopping the core a second time.
    CoreLifecycleFuture closing = lifecycle.close();
    CoreLifecycleFuture again = lifecycle.close();
    EXPECT_EQ(outcomeOf(closing), Outcome::applied);
    // Checked before the second future is awaited: the two closes complete together, so waiting
    // for the first has to be enough.
    EXPECT_TRUE(again.isCompleted());
    EXPECT_EQ(outcomeOf(again), Outcome::applied);
    EXPECT_FALSE(processAlive(session->pid()));
    // Waiting for the end of the stream lets the last phases arrive before the list is compared.
    ASSERT_TRUE(spinUntil([&] { return states.done; }));
    EXPECT_EQ(phasesOf(states.items),
              (std::vector<DesktopCorePhase>{DesktopCorePhase::starting, DesktopCorePhase::running,
                                             DesktopCorePhase::stopping, DesktopCorePhase::closed}));

    // Closing is final. A later start fails instead of launching, and its failure carries no
    // session, owner or pid because none is current any more.
    const auto closed = lifecycleFailureOf(lifecycle.start());
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, QStringLiteral("lifecycle_closed"));
    EXPECT_EQ(closed->phase, DesktopCorePhase::closed);
    EXPECT_EQ(closed->revision, 3);
    // Fields without a value are printed as null and not left out, so the text keeps its shape and
    // can be compared whole.
    EXPECT_EQ(closed->toString(), QStringLiteral("DesktopCoreFailure(lifecycle_closed, DesktopCorePhase.closed, "
                                                 "revision: 3, session: null, owner: null, pid: null, "
                                                 "generation: null, cause: null, crash: null)"));
}

// Requests made while the worker is busy, submitted from the event loop
// while the first one is under way.
TEST_F(LifecycleTest, ConcurrentIntentsResolveToTheirOutcomes) {
    enum Kind { start, restart, close };
    struct Case {
        const char *name;
        Kind first;
        Kind second;
        Outcome firstOutcome;
        Outcome secondOutcome;
        int launches;
        DesktopCorePhase finalPhase;
    };
    // A second start or restart meets a process that has been launched but has not connected, so
    // no further launch is needed: the newer request is applied by the core already on its way and
    // the older one is coalesced into it. A close abandons that start instead, so the first
    // request ends as superseded.
    const Case cases[] = {
        {"start, start", start, start, Outcome::coalesced, Outcome::applied, 1, DesktopCorePhase::running},
        {"start, restart", start, restart, Outcome::coalesced, Outcome::applied, 1, DesktopCorePhase::running},
        {"restart, start", restart, start, Outcome::coalesced, Outcome::applied, 1, DesktopCorePhase::running},
        {"start, close", start, close, Outcome::superseded, Outcome::applied, 1, DesktopCorePhase::closed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The core connects late, so the second request meets a start
        // that waits for its connection.
        DesktopCoreLifecycle &lifecycle = makeLifecycle(R"({"connectDelayMs": 300})");
        auto submit = [&](Kind k) {
            return k == start ? lifecycle.start() : k == restart ? lifecycle.restart() : lifecycle.close();
        };
        CoreLifecycleFuture first = submit(c.first);
        // The count rises when the process is launched, and the 300 ms delay keeps it from
        // connecting yet. The phase is therefore still starting when the second request is
        // submitted.
        ASSERT_TRUE(spinUntil([&] { return launcher_->launches == 1; }));
        EXPECT_EQ(lifecycle.state().phase, DesktopCorePhase::starting);
        CoreLifecycleFuture second = submit(c.second);
        EXPECT_EQ(outcomeOf(second), c.secondOutcome);
        EXPECT_EQ(outcomeOf(first), c.firstOutcome);
        EXPECT_EQ(launcher_->launches, c.launches);
        EXPECT_EQ(lifecycle.state().phase, c.finalPhase);
        if (c.finalPhase == DesktopCorePhase::closed) {
            // The abandoned start's process was stopped.
            EXPECT_FALSE(processAlive(launcher_->leases.at(0)->pid()));
            // Restart is refused after a close just as start is; it does not reopen the lifecycle.
            EXPECT_EQ(lifecycleFailureOf(lifecycle.restart())->code, QStringLiteral("lifecycle_closed"));
        }
        // Ends this round's core before the next makeLifecycle replaces launcher_ and the
        // scenario. In the last case the lifecycle is closed already, so the result is ignored.
        lifecycleFailureOf(lifecycle.close());
        lifecycle_.reset();
    }
}

TEST_F(LifecycleTest, RestartReplacesTheRunningCore) {
    DesktopCoreLifecycle &lifecycle = makeLifecycle();
    // A restart with no core running has nothing to stop and simply starts one.
    EXPECT_EQ(outcomeOf(lifecycle.restart()), Outcome::applied);
    // runningPid reads the current session, so the old pid must be saved before the restarts
    // replace it.
    const qint64 firstPid = runningPid();
    // Three restarts in a row: the newest is carried out, the others are
    // covered by it.
    CoreLifecycleFuture a = lifecycle.restart();
    CoreLifecycleFuture b = lifecycle.restart();
    CoreLifecycleFuture c = lifecycle.restart();
    EXPECT_EQ(outcomeOf(c), Outcome::applied);
    EXPECT_EQ(outcomeOf(a), Outcome::coalesced);
    EXPECT_EQ(outcomeOf(b), Outcome::coalesced);
    EXPECT_NE(runningPid(), firstPid);
    EXPECT_FALSE(processAlive(firstPid));
    EXPECT_EQ(lifecycle.state().phase, DesktopCorePhase::running);
}

TEST_F(LifecycleTest, KilledCoreIsReportedAsACrashWithItsHeadline) {
    // The headline is written in pieces; one cut falls inside "→".
    const QByteArray scenario =
        R"({"stderr": {"text": "panic: runtime error: index out of range → 3\r\ngoroutine 1 [running]:\nmain.main()\n", "splitAt": [42, 43, 50], "delayMs": 30}})";
    service_ = std::make_unique<CoreService>(parts(scenario));
    QStringList crashes;
    CoreEventSubscription crashSubscription =
        coreEventManager().on<CoreEventType::crash>([&](const QString &text) { crashes.append(text); });
    // One loss is watched in two places: as a failure in the lifecycle's stream and as a text from
    // the event manager. parts sets events to null, and the crash still has to reach the manager
    // that coreEventManager returns.
    StreamRecorder<DesktopCoreFailure> failures(service_->lifecycle().failures());

    EXPECT_EQ(outcomeOf(service_->start()), Outcome::applied);
    const qint64 pid = runningPid();
    // The headline is the first line of the output without its "\r\n"; the goroutine lines after
    // it do not belong to it.
    const QString headline = QStringLiteral("panic: runtime error: index out of range → 3");
    // The output arrives in pieces, so the kill has to wait until the lease holds the whole first
    // line. Killed earlier, the core could leave a shortened headline or none.
    ASSERT_TRUE(spinUntil([&] { return launcher_->leases.at(0)->crashHeadline() == headline; }));
    // The signal goes past the lifecycle, which therefore sees an end it did not ask for.
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);

    ASSERT_TRUE(spinUntil([&] { return !crashes.isEmpty(); }));
    // Only the crash text was waited for, so this also demands that the failure is in the stream
    // no later than the crash event.
    ASSERT_EQ(failures.items.size(), 1u);
    const DesktopCoreFailure &lost = failures.items.at(0);
    EXPECT_EQ(lost.code, QStringLiteral("unexpected_disconnect"));
    EXPECT_EQ(lost.phase, DesktopCorePhase::running);
    EXPECT_EQ(lost.pid, pid);
    EXPECT_EQ(lost.crashHeadline, headline);
    EXPECT_EQ(crashes, QStringList{headline});
    EXPECT_EQ(service_->lifecycle().state().phase, DesktopCorePhase::failed);

    // The application decides to restart: a new core runs.
    EXPECT_EQ(outcomeOf(service_->restart()), Outcome::applied);
    EXPECT_NE(runningPid(), pid);
    // The requested restart stops and starts without adding a failure; the count is still the 1
    // from the kill.
    EXPECT_EQ(failures.items.size(), 1u);
}

TEST_F(LifecycleTest, CoreThatExitsEarlyFailsTheStartWithItsHeadline) {
    DesktopCoreLifecycle &lifecycle =
        makeLifecycle(R"({"exitEarly": {"code": 3, "stderr": "fatal error: cannot listen\n"}})", {.connection = 800ms});
    StreamRecorder<DesktopCoreFailure> failures(lifecycle.failures());
    // The core exits with code 3 and never connects, so the start ends at the 800 ms connection
    // limit set above. The cause is then only the time-out, and the headline is what tells why the
    // core went away.
    const auto failed = lifecycleFailureOf(lifecycle.start());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, QStringLiteral("start_failed"));
    EXPECT_EQ(failed->phase, DesktopCorePhase::starting);
    EXPECT_EQ(compactError(failed->cause), QStringLiteral("Core transport connection timed out"));
    EXPECT_EQ(failed->crashHeadline, QStringLiteral("fatal error: cannot listen"));
    EXPECT_EQ(failed->pid, launcher_->leases.at(0)->pid());
    EXPECT_EQ(lifecycle.state().phase, DesktopCorePhase::failed);
    // Delivers whatever is still queued, so that an empty list means nothing was sent and not that
    // it was still on its way.
    drainEvents();
    EXPECT_TRUE(failures.items.empty()); // request failures travel only through the request
}

TEST_F(LifecycleTest, RestartOfACoreThatIgnoresTheRequestToTerminateKillsItAndStartsAnother) {
    // This core ignores the request to terminate, so its stop can end only with the kill that
    // follows the grace, here 300 ms.
    DesktopCoreLifecycle &lifecycle = makeLifecycle(R"({"ignoreTerm": true})", {}, 300ms);
    EXPECT_EQ(outcomeOf(lifecycle.start()), Outcome::applied);
    const qint64 hanging = runningPid();
    EXPECT_EQ(outcomeOf(lifecycle.restart()), Outcome::applied);
    EXPECT_FALSE(processAlive(hanging));
    EXPECT_NE(runningPid(), hanging);
    EXPECT_EQ(lifecycle.state().phase, DesktopCorePhase::running);
}

TEST_F(LifecycleTest, CoreWhoseStopIsNotConfirmedIsStoppedAgainBeforeTheNextStart) {
    // The lease answers its first stop as unconfirmed and carries out the next one, so the restart
    // below fails and the start after it can succeed.
    DesktopCoreLifecycle &lifecycle = makeLifecycle("{}", {}, DirectCoreLauncher::kTermGrace, 1);
    EXPECT_EQ(outcomeOf(lifecycle.start()), Outcome::applied);
    const qint64 hanging = runningPid();

    const auto unconfirmed = lifecycleFailureOf(lifecycle.restart());
    ASSERT_TRUE(unconfirmed);
    EXPECT_EQ(unconfirmed->code, QStringLiteral("process_exit_unconfirmed"));
    EXPECT_EQ(unconfirmed->phase, DesktopCorePhase::stopping);
    EXPECT_EQ(unconfirmed->pid, hanging);
    EXPECT_EQ(lifecycle.state().phase, DesktopCorePhase::failed);
    // The old core still runs, so the failed restart must not have launched another beside it. The
    // launch count at the end confirms this: 2, for the first start and the last one.
    EXPECT_TRUE(processAlive(hanging));

    // The session stayed current: the next start stops it (for good) first.
    EXPECT_EQ(outcomeOf(lifecycle.start()), Outcome::applied);
    EXPECT_FALSE(processAlive(hanging));
    EXPECT_NE(runningPid(), hanging);
    EXPECT_EQ(launcher_->launches, 2);
}

TEST_F(LifecycleTest, CloseForgetsACoreThatDoesNotStop) {
    // The lease leaves up to 1000 stops unconfirmed. Close must still end as applied and reach the
    // closed phase, where a restart would fail.
    DesktopCoreLifecycle &lifecycle = makeLifecycle("{}", {}, DirectCoreLauncher::kTermGrace, 1000);
    EXPECT_EQ(outcomeOf(lifecycle.start()), Outcome::applied);
    // Has to be read before close: without a session runningPid gives -1, for which processAlive
    // is false, and the last check would then pass without looking at any process.
    const qint64 hanging = runningPid();
    EXPECT_EQ(outcomeOf(lifecycle.close()), Outcome::applied);
    EXPECT_EQ(lifecycle.state().phase, DesktopCorePhase::closed);
    // Forgetting the lease takes its process group with it.
    launcher_->leases.clear();
    ASSERT_TRUE(spinUntil([&] { return !processAlive(hanging); }));
}

TEST_F(LifecycleTest, PeerOtherThanTheLaunchedProcessIsRefused) {
    // The launched process forks and the new process makes the connection, so the pid at the other
    // end of the pipe is not the one in the lease.
    DesktopCoreLifecycle &lifecycle = makeLifecycle(R"({"forkBeforeConnect": true})");
    const auto refused = lifecycleFailureOf(lifecycle.start());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, QStringLiteral("peer_pid_mismatch"));
    EXPECT_EQ(refused->phase, DesktopCorePhase::starting);
    const qint64 launched = launcher_->leases.at(0)->pid();
    // The text of the cause is where the test learns the pid of the forked process; the lease
    // knows only the launched one.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Expected Core PID (\\d+), connected (\\d+)$"))
                                          .match(compactError(refused->cause));
    ASSERT_TRUE(m.hasMatch()) << compactError(refused->cause).toStdString();
    EXPECT_EQ(m.captured(1).toLongLong(), launched);
    const qint64 peer = m.captured(2).toLongLong();
    EXPECT_NE(peer, launched);
    // Both the launched process and the one it started are gone: the stop
    // reaches the whole process group.
    EXPECT_FALSE(processAlive(launched));
    // Polled, unlike the launched process: the forked one may take a little longer to disappear.
    EXPECT_TRUE(spinUntil([&] { return !processAlive(peer); }));
    EXPECT_EQ(lifecycle.state().phase, DesktopCorePhase::failed);
}

TEST_F(LifecycleTest, CoreThatHangsUpRightAfterConnectingIsAnUnexpectedDisconnect) {
    DesktopCoreLifecycle &lifecycle = makeLifecycle(R"({"dropConnection": true})");
    StreamRecorder<DesktopCoreFailure> failures(lifecycle.failures());
    // Whether the hang-up is seen before or after the session is accepted
    // is up to the loop; either way it ends as an unexpected disconnect and
    // the process is stopped.
    const auto failed = lifecycleFailureOf(lifecycle.start());
    if (failed) {
        EXPECT_EQ(failed->code, QStringLiteral("unexpected_disconnect"));
        EXPECT_EQ(failed->phase, DesktopCorePhase::starting);
        // The connection was made before it was lost, so the failure names its generation.
        EXPECT_TRUE(failed->connectionGeneration);
    } else {
        // Here the start had already succeeded, so its future can no longer carry the loss. It
        // comes through the failures stream instead, with the phase running.
        ASSERT_TRUE(spinUntil([&] { return !failures.items.empty(); }));
        EXPECT_EQ(failures.items.at(0).code, QStringLiteral("unexpected_disconnect"));
        EXPECT_EQ(failures.items.at(0).phase, DesktopCorePhase::running);
    }
    EXPECT_EQ(lifecycle.state().phase, DesktopCorePhase::failed);
    EXPECT_TRUE(spinUntil([&] { return !processAlive(launcher_->leases.at(0)->pid()); }));
}

TEST_F(LifecycleTest, CloseWhileWaitingForTheConnectionEndsTheWaitAtOnce) {
    DesktopCoreLifecycle &lifecycle = makeLifecycle(R"({"connectDelayMs": 60000})");
    CoreLifecycleFuture starting = lifecycle.start();
    // Close has to meet a start that is already waiting for its connection, which this core would
    // not make for 60 s.
    ASSERT_TRUE(spinUntil([&] { return launcher_->launches == 1; }));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(outcomeOf(lifecycle.close()), Outcome::applied);
    EXPECT_EQ(outcomeOf(starting), Outcome::superseded);
    EXPECT_LT(timer.elapsed(), 9000); // not the connection time-out
    EXPECT_FALSE(processAlive(launcher_->leases.at(0)->pid()));
}

TEST_F(LifecycleTest, ServiceAfterCloseRefusesEveryCall) {
    service_ = std::make_unique<CoreService>(parts("{}"));
    EXPECT_EQ(outcomeOf(service_->start()), Outcome::applied);
    // An answered call first shows that the refusals below come from the close and not from a core
    // that never worked.
    const auto version = await(service_->invokeMethod(CoreMethod::getCoreVersion));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->value, Json("v1.19.0-stand-in"));

    CoreLifecycleFuture closing = service_->close();
    CoreLifecycleFuture again = service_->close();
    EXPECT_EQ(outcomeOf(closing), Outcome::applied);
    EXPECT_EQ(outcomeOf(again), Outcome::applied);
    // Calls fail with CoreMethodException and not with DesktopCoreFailure, so lifecycleFailureOf
    // cannot catch this one.
    try {
        await(service_->invokeMethod(CoreMethod::getCoreVersion));
        ADD_FAILURE() << "a call after close";
    } catch (const CoreMethodException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Core RPC client is closed"));
    }
    EXPECT_EQ(lifecycleFailureOf(service_->start())->code, QStringLiteral("lifecycle_closed"));
    EXPECT_EQ(lifecycleFailureOf(service_->restart())->code, QStringLiteral("lifecycle_closed"));
}

TEST_F(LifecycleTest, ControllerOverTheServiceStartsCallsAndCloses) {
    service_ = std::make_unique<CoreService>(parts("{}"));
    // The controller only refers to the service. It is local to the test, so it is gone before
    // TearDown closes and destroys the service.
    CoreController controller(*service_);
    EXPECT_EQ(outcomeOf(controller.start()), Outcome::applied);
    EXPECT_EQ(await(controller.getCoreVersion()), QStringLiteral("v1.19.0-stand-in"));
    EXPECT_EQ(outcomeOf(controller.restart()), Outcome::applied);
    // The same controller reaches the new core: a restart does not require a new client or
    // handler.
    EXPECT_EQ(await(controller.getCoreVersion()), QStringLiteral("v1.19.0-stand-in"));
    EXPECT_EQ(outcomeOf(controller.close()), Outcome::applied);
    EXPECT_EQ(lifecycleFailureOf(controller.start())->code, QStringLiteral("lifecycle_closed"));

    RpcCoreHandler plain(service_->client());
    // A handler over the client alone has no lifecycle behind it. The controller reports this by
    // throwing from start itself, not through a failed future.
    EXPECT_THROW(CoreController(plain).start(), std::logic_error);
}

TEST(CoreServiceCrashText, HeadlineElseCauseElseCoreDone) {
    // The fields are filled from the weakest source to the strongest, so each check shows the new
    // text winning over the one before: the fixed text, then the cause, then the headline.
    DesktopCoreFailure failure;
    EXPECT_EQ(CoreService::crashText(failure), QStringLiteral("core done"));
    failure.cause = std::make_exception_ptr(CoreStateError(QStringLiteral("IPC error: reset")));
    EXPECT_EQ(CoreService::crashText(failure), QStringLiteral("IPC error: reset"));
    failure.crashHeadline = QStringLiteral("SIGSEGV: segmentation violation");
    EXPECT_EQ(CoreService::crashText(failure), QStringLiteral("SIGSEGV: segmentation violation"));
}

// The lifecycle waits for an outcome or a newer intent, one of which may
// never come: whichever side ends the wait, the other keeps no waiter (a
// coroutine suspended for ever).
TEST(CoreAsync, WaitingForEitherLeavesNoWaiterOnTheOtherSide) {
    for (const bool firstEnds : {true, false}) {
        SCOPED_TRACE(firstEnds ? "first ends the wait" : "second ends the wait");
        core_async::Completer<bool> first;
        core_async::Completer<int> second;
        int resumed = 0;
        // The coroutine uses the lambda's captures after it has been suspended, so body and the
        // variables it refers to must outlive the wait.
        auto body = [&]() -> QCoro::Task<void> {
            co_await core_async::waitForEither(first, second);
            ++resumed;
        };
        // A QCoro task runs at once up to its first suspension, so it is already waiting on both
        // sides when one of them completes.
        QCoro::Task<void> waiting = body();
        if (firstEnds)
            first.complete(true);
        else
            second.complete(7);
        ASSERT_TRUE(spinUntil([&] { return resumed == 1; }));
        EXPECT_EQ(first.waiterCount(), 0u);
        EXPECT_EQ(second.waiterCount(), 0u);
        // The other side completing later wakes nothing.
        first.complete(true);
        // One of the two was completed above already, so this also requires that completing a
        // second time is accepted.
        second.complete(7);
        drainEvents();
        EXPECT_EQ(resumed, 1);
    }
}

// An answer read in a pipe step resumes its caller when the step's reading
// is done, with no further loop step; completed outside one, or the plain
// way, a waiter still resumes in a later step.
TEST(CoreAsync, CompletionsInAPipeStepResumeAtItsEndInOrder) {
    core_async::Completer<int> first, second, plain;
    QList<int> resumed;
    // The completer is passed by value, yet completing the caller's object ends the wait: copies
    // share one state. The parameter lives in the coroutine's frame and so lasts as long as the
    // wait.
    auto wait = [&](core_async::Completer<int> c) -> QCoro::Task<void> {
        co_await c.waitFor(std::chrono::seconds(30)); // the time limit's timer goes with the wait
        resumed.append(c.take());
    };
    // The wait on second begins before the wait on first, but first is completed before second.
    // The expected 1, 2 shows that resumption follows the order of completion, not of waiting.
    QCoro::Task<void> a = wait(second), b = wait(first), c = wait(plain);
    {
        // The braces decide when the step ends: its destructor resumes the waiters, so 1 and 2 are
        // recorded as soon as the block is left.
        core_async::PipeStep step;
        first.completeInStep(1);
        second.completeInStep(2);
        plain.complete(3);
        EXPECT_TRUE(resumed.isEmpty()); // nothing runs inside the reading
    }
    // plain was completed inside the step too, but with complete, so its 3 is still missing here
    // and comes only when the loop runs.
    EXPECT_EQ(resumed, (QList<int>{1, 2}));
    drainEvents();
    EXPECT_EQ(resumed, (QList<int>{1, 2, 3}));

    core_async::Completer<int> outside;
    QCoro::Task<void> d = wait(outside);
    outside.completeInStep(4); // no step open: a later loop step
    EXPECT_EQ(resumed.size(), 3);
    drainEvents();
    EXPECT_EQ(resumed.last(), 4);
}
