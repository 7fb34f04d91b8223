// The route tracker: subscription while attached, visible, initialised and
// connected; release, drop and the host epoch; proxied one microtask
// later; back-off of failed subscriptions.
#include "probe_fixture.h"

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

// Attachments are counted: the first one subscribes, further ones share that subscription, and the
// one that brings the count back to zero releases it.
TEST_F(ProbeTest, AttachCountsSubscribeOnceAndTheLastDetachReleases) {
    start();
    auto t = tracker();
    int notified = 0;
    auto heard = container->listen(routeTrackerProvider, [&](const auto &, const auto &) { ++notified; });
    t->detach(); // nothing attached: nothing happens
    EXPECT_EQ(t->attachCount(), 0);

    t->attach();
    t->attach();
    ASSERT_TRUE(spinUntil([&] { return route().live; }));
    EXPECT_EQ(
        route(),
        (RouteState{.coreEpoch = 1, .routeVersion = 3, .hostEpoch = 1, .proxied = true, .synced = true, .live = true}));
    EXPECT_EQ(sent("watchRoute"), QList<Json>({Json(true)}));

    t->detach();
    drainEvents();
    EXPECT_TRUE(route().live);
    EXPECT_EQ(count("watchRoute"), 1);
    t->detach();
    ASSERT_TRUE(spinUntil([&] { return count("watchRoute") == 2 && !route().live; }));
    EXPECT_EQ(sent("watchRoute").last(), Json(false));
    // A release ends live but leaves synced set, unlike a disconnect, which clears both.
    EXPECT_TRUE(route().synced);

    // Detach and attach in one turn: the release goes out before the new
    // subscription and the state stays live.
    t->attach();
    ASSERT_TRUE(spinUntil([&] { return route().live; }));
    const int before = notified;
    t->detach();
    t->attach();
    // Three calls were logged before this turn (subscribe, release, subscribe), so the release and
    // the new subscription bring the total to five, and mid(3) picks out those two.
    ASSERT_TRUE(spinUntil([&] { return count("watchRoute") == 5; }));
    drainEvents();
    EXPECT_EQ(sent("watchRoute").mid(3), QList<Json>({Json(false), Json(true)}));
    EXPECT_TRUE(route().live);
    // Listeners heard nothing of the turnaround, so cards do not flicker.
    EXPECT_EQ(notified, before);
}

TEST_F(ProbeTest, HidingDisconnectingAndSnapshotsMoveTheFlagsAndTheHostEpoch) {
    start();
    auto t = tracker();
    t->attach();
    ASSERT_TRUE(spinUntil([&] { return route().live; }));
    EXPECT_EQ(route().hostEpoch, 1);

    set(appVisibleProvider, false);
    ASSERT_TRUE(spinUntil([&] { return !route().live; }));
    set(appVisibleProvider, true);
    ASSERT_TRUE(spinUntil([&] { return route().live; }));
    EXPECT_EQ(route().hostEpoch, 1) << "still in step: no new host epoch";

    set(coreStatusProvider, CoreStatus::disconnected);
    // Read without waiting: losing the connection clears the flags within the same call, while
    // going live again needs an answer from the core.
    EXPECT_FALSE(route().synced);
    EXPECT_FALSE(route().live);
    const int calls = count("watchRoute");
    set(coreStatusProvider, CoreStatus::connected);
    ASSERT_TRUE(spinUntil([&] { return route().live; }));
    EXPECT_EQ(count("watchRoute"), calls + 1) << "the drop sends nothing, the reconnect subscribes";
    // The drop cleared synced, so this subscription starts a new host epoch, from 1 to 2. Hiding
    // kept synced, and the epoch stayed at 1.
    EXPECT_EQ(route().hostEpoch, 2);

    // A route event while in step: counters taken, host epoch kept.
    t->applySnapshot(RouteSnapshot({.coreEpoch = 4, .routeVersion = 9}));
    EXPECT_EQ(
        route(),
        (RouteState{.coreEpoch = 4, .routeVersion = 9, .hostEpoch = 2, .proxied = true, .synced = true, .live = true}));
    // A direct bump raises the epoch even while in step, from 2 to 3.
    t->bumpHostEpoch();
    t->markResumed();
    EXPECT_EQ(route().hostEpoch, 3);
    EXPECT_EQ(route().resumes, 1);
}

TEST_F(ProbeTest, ProxiedFollowsTheRunningStateOneMicrotaskLater) {
    start("{}", false);
    auto t = tracker();
    EXPECT_FALSE(route().proxied);
    set(runTimeProvider, std::optional<qint64>(5));
    EXPECT_FALSE(route().proxied);
    drainEvents();
    EXPECT_TRUE(route().proxied);
    set(currentSSIDProvider, std::optional<QString>()); // no change of suspend
    drainEvents();
    EXPECT_TRUE(route().proxied);
}

TEST_F(ProbeTest, FailedSubscriptionsBackOffAndASuccessResetsTheDelay) {
    start(R"({"methods":{"watchRoute":{"action":"error","message":"route watch refused"}}})");
    auto t = tracker();
    t->attach();
    // The refusal comes back over the pipe, and the retry timer exists only once it has been
    // handled. Advancing the clock before armed() is 1 would spend time that the timer never sees.
    ASSERT_TRUE(spinUntil([&] { return count("watchRoute") == 1 && clock->armed() == 1; }));
    // Retries after 1, 2 and 5 seconds.
    for (auto [wait, calls] : {std::pair{999ms, 1}, {1ms, 2}, {1999ms, 2}, {1ms, 3}, {4999ms, 3}, {1ms, 4}}) {
        // Each delay is tested from both sides: after 999 ms there is still one call and 1 ms
        // later there are two; then 1999 + 1 ms gives the third and 4999 + 1 ms the fourth.
        clock->advance(wait);
        ASSERT_TRUE(spinUntil([&, calls = calls] { return count("watchRoute") == calls && clock->armed() == 1; }))
            << calls;
    }
    EXPECT_FALSE(route().live);
    EXPECT_TRUE(logs->contains(QStringLiteral("watchRoute failed: ")));

    // An unsubscribe cancels the retry and resets the back-off.
    t->detach();
    drainEvents();
    EXPECT_EQ(clock->armed(), 0);
    t->attach();
    // Four calls before, then the release and the new subscription make six. The seventh comes
    // after one second, which shows that the delay began again at its first step instead of
    // staying at five.
    ASSERT_TRUE(spinUntil([&] { return count("watchRoute") == 6 && clock->armed() == 1; }));
    clock->advance(1s);
    ASSERT_TRUE(spinUntil([&] { return count("watchRoute") == 7; }));
}

} // namespace
