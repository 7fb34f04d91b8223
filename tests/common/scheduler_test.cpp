/*
 * Exercises the timed helpers on a running event loop: delaying, throttling, queueing one by one,
 * retrying and running after a frame. The tests schedule lambdas that record what ran and when,
 * then turn the loop through spinUntil, spinFor or await, since deferred work cannot run while the
 * test body holds the thread. A further wait after the expected result gives a surplus run time to
 * show itself. Measured times are compared with lower bounds only.
 */
#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/scheduler.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace veltrin;
using veltrin::test::await;
using veltrin::test::spinUntil;

using veltrin::test::LogCapture;

namespace {

// Keeps the loop turning for the given time; a plain sleep would hold back the very timers under
// test. The limit is a second longer than the wait, so the elapsed time is what normally ends it.
void spinFor(std::chrono::milliseconds time) {
    QElapsedTimer clock;
    clock.start();
    spinUntil([&] { return clock.elapsed() >= time.count(); }, time + 1s);
}

} // namespace

TEST(DebouncerTest, OnlyTheLastCallOfABurstRunsAfterTheQuietPeriod) {
    Debouncer debounce;
    QStringList ran;
    QElapsedTimer clock;
    qint64 lastCallAt = 0;
    qint64 ranAt = -1;
    clock.start();
    for (const char *name : {"first", "second", "third"}) {
        // No period is passed, so the default applies. Each call replaces the function still
        // waiting and starts the wait afresh. name is captured by value because the loop variable
        // is gone by the time the function runs.
        debounce.call("savePreferences", [&, name] {
            ran.append(QString::fromLatin1(name));
            ranAt = clock.elapsed();
        });
        lastCallAt = clock.elapsed();
        EXPECT_TRUE(debounce.isPending("savePreferences"));
        spinFor(100ms);
    }
    ASSERT_TRUE(spinUntil([&] { return !ran.isEmpty(); }));
    spinFor(100ms);
    EXPECT_EQ(ran, QStringList{QStringLiteral("third")});
    // Counted from the third call: with calls at about 0, 100 and 200 ms, a 600 ms wait that began
    // with the first would leave a gap of only about 400 here.
    EXPECT_GE(ranAt - lastCallAt, 600);
    EXPECT_FALSE(debounce.isPending("savePreferences"));
}

TEST(DebouncerTest, TagsAreIndependentAndCancelStopsOnlyPendingCalls) {
    Debouncer debounce;
    QStringList ran;
    // Same name, different arguments: tags are compared as a whole, so neither call replaces the
    // other.
    const TaskTag a("changeProxy", {QStringLiteral("1"), QStringLiteral("Auto")});
    const TaskTag b("changeProxy", {QStringLiteral("1"), QStringLiteral("Manual")});
    debounce.call(
        a, [&] { ran.append(QStringLiteral("a")); }, 50ms);
    debounce.call(
        b, [&] { ran.append(QStringLiteral("b")); }, 50ms);
    debounce.call(
        "updateGroups", [&] { ran.append(QStringLiteral("cancelled")); }, 50ms);
    debounce.cancel("updateGroups");
    EXPECT_FALSE(debounce.isPending("updateGroups"));
    ASSERT_TRUE(spinUntil([&] { return ran.size() == 2; }));
    spinFor(100ms);
    // Both were due after the same 50 ms, so their order is not part of the check.
    ran.sort();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    debounce.cancel(a); // already fired: nothing happens
    EXPECT_FALSE(debounce.isPending(a));
    EXPECT_EQ(a.toString(), QStringLiteral("(changeProxy, 1, Auto)"));
}

TEST(ThrottlerTest, FireAtTheStartDropsCallsWithinThePeriod) {
    Throttler throttle;
    int runs = 0;
    // The answer tells whether the call was dropped: false when it is accepted, true while a
    // period is already running.
    EXPECT_FALSE(throttle.call(
        "coreErrorNotifier", [&] { ++runs; }, 300ms, true));
    EXPECT_EQ(runs, 1); // at once
    spinFor(100ms);
    // Adds 100 instead of 1, so a dropped function that ran after all would show as 101.
    EXPECT_TRUE(throttle.call(
        "coreErrorNotifier", [&] { runs += 100; }, 300ms, true));
    spinFor(300ms);
    EXPECT_EQ(runs, 1);
    // About 400 ms after the first call its 300 ms period is over, so the tag accepts again.
    EXPECT_FALSE(throttle.call(
        "coreErrorNotifier", [&] { ++runs; }, 300ms, true));
    EXPECT_EQ(runs, 2);
}

TEST(ThrottlerTest, FireAtTheEndRunsTheFirstFunction) {
    Throttler throttle;
    QStringList ran;
    // Without the last argument the function waits for the end of the period. The first one is
    // kept and later ones dropped, the reverse of Debouncer.
    EXPECT_FALSE(throttle.call(
        "logs", [&] { ran.append(QStringLiteral("first")); }, 100ms));
    EXPECT_TRUE(throttle.call(
        "logs", [&] { ran.append(QStringLiteral("second")); }, 100ms));
    EXPECT_TRUE(ran.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return !ran.isEmpty(); }));
    spinFor(150ms);
    EXPECT_EQ(ran, QStringList{QStringLiteral("first")});
    EXPECT_FALSE(throttle.isRunning("logs"));
}

using SchedulerLogTest = veltrin::test::TempHomeTest;

TEST_F(SchedulerLogTest, FailuresOfScheduledFunctionsAreLoggedOnce) {
    const struct {
        const char *name;
        std::function<void(Debouncer &, int &)> schedule;
    } cases[] = {
        {"throws",
         [](Debouncer &d, int &ran) {
             d.call(
                 "suspend",
                 [&ran] {
                     ++ran;
                     throw std::runtime_error("boom");
                 },
                 20ms);
         }},
        {"failing task",
         [](Debouncer &d, int &ran) {
             // Throws only after a suspension, when the call that started the coroutine has
             // already returned, so the failure reaches the log only if the returned task is
             // followed to its end.
             d.call(
                 "suspend",
                 [&ran]() -> QCoro::Task<int> {
                     ++ran;
                     auto pendingSleepFor = QCoro::sleepFor(10ms);
                     co_await pendingSleepFor;
                     throw std::runtime_error("boom");
                 },
                 20ms);
         }},
    };
    for (const auto &c : cases) {
        LogCapture logs;
        Debouncer debounce;
        int ran = 0;
        c.schedule(debounce, ran);
        ASSERT_TRUE(spinUntil([&] { return !logs.lines().isEmpty(); })) << c.name;
        // A second report of the same failure would arrive in this window and break the exact
        // comparison below.
        spinFor(50ms);
        EXPECT_EQ(ran, 1) << c.name;
        EXPECT_EQ(logs.lines(), QStringList{QStringLiteral("[APP] Scheduled task suspend failed: boom")}) << c.name;
        // Still usable afterwards.
        bool again = false;
        debounce.call(
            "suspend", [&] { again = true; }, 10ms);
        EXPECT_TRUE(spinUntil([&] { return again; })) << c.name;
    }
}

TEST(SerialTaskSchedulerTest, RunsInOrderAndAFailureStaysWithItsTask) {
    SerialTaskScheduler scheduler;
    QStringList events;
    auto step = [&](QString name, bool fail) {
        // The body reads its captures through the closure even after co_await, so the scheduler
        // has to keep the function object alive until the task ends.
        return [&events, name, fail]() -> QCoro::Task<QString> {
            events.append(name + QStringLiteral(" start"));
            auto pendingSleepFor = QCoro::sleepFor(30ms);
            co_await pendingSleepFor;
            events.append(name + QStringLiteral(" end"));
            if (fail)
                throw std::runtime_error("second failed");
            co_return name;
        };
    };
    auto first = scheduler.run(step(QStringLiteral("1"), false));
    auto second = scheduler.run(step(QStringLiteral("2"), true));
    auto third = scheduler.run([&events] {
        events.append(QStringLiteral("3 plain"));
        return 3;
    });
    // The loop has not turned since the first task went to sleep, so none can have finished: the
    // running task counts as pending too.
    EXPECT_EQ(scheduler.pendingCount(), 3);
    EXPECT_EQ(await(std::move(first)), QStringLiteral("1"));
    EXPECT_THROW(await(std::move(second)), std::runtime_error);
    EXPECT_EQ(await(std::move(third)), 3);
    // "1 end" before "2 start" shows that a suspended task still holds the queue.
    EXPECT_EQ(events, (QStringList{QStringLiteral("1 start"), QStringLiteral("1 end"), QStringLiteral("2 start"),
                                   QStringLiteral("2 end"), QStringLiteral("3 plain")}));
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(RetryTest, RetriesWhileTheTestAsksAtMostThreeTimes) {
    const struct {
        int stopAfter; // the test gives false from this run on; 0: never
        // With stopAfter 2, run 1 returns 1, which is below 2 and asks for another; run 2 returns
        // 2 and stops. With 0 the test keeps asking, and the third result is handed back anyway.
        int expectedRuns;
    } cases[] = {{0, 3}, {1, 1}, {2, 2}};
    for (const auto &c : cases) {
        int runs = 0;
        QList<qint64> times;
        QElapsedTimer clock;
        clock.start();
        auto task = [&]() -> QCoro::Task<int> {
            ++runs;
            times.append(clock.elapsed());
            co_return runs;
        };
        auto shouldRetry = [&](int result) { return c.stopAfter == 0 || result < c.stopAfter; };
        EXPECT_EQ(await(retry(task, shouldRetry)), c.expectedRuns);
        EXPECT_EQ(runs, c.expectedRuns);
        for (int i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], 180); // a coarse timer may fire 5% early
    }
}

TEST(HandleWatchTest, PassesResultAndFailureOn) {
    EXPECT_EQ(await(handleWatch([]() -> QCoro::Task<int> { co_return 7; })), 7);
    // The unreachable co_return makes this lambda a coroutine, so the exception is stored in the
    // task instead of leaving the call itself.
    EXPECT_THROW(await(handleWatch([]() -> QCoro::Task<int> {
                     throw std::runtime_error("core");
                     co_return 0;
                 })),
                 std::runtime_error);
}

TEST(RunAfterFrameTest, FallsBackToTheNextTurnOfTheLoop) {
    bool ran = false;
    runAfterFrame([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(spinUntil([&] { return ran; }));

    std::function<void()> captured;
    setFrameHook([&](std::function<void()> callback) {
        captured = std::move(callback);
        // True means the hook has taken the callback, so the event loop fallback must stay out,
        // which the drained loop below confirms.
        return true;
    });
    ran = false;
    runAfterFrame([&] { ran = true; });
    veltrin::test::drainEvents();
    EXPECT_FALSE(ran);
    ASSERT_TRUE(captured);
    captured();
    EXPECT_TRUE(ran);
    // The hook outlives this test and refers to the local captured, so it must be cleared before
    // returning.
    setFrameHook({});
}
