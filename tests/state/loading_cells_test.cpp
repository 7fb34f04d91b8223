/*
 * Times the loading flags against the real clock, with a fresh StateContainer in each test. A flag
 * goes up on start; stop lowers it at once only when 1000 ms have passed since start, and
 * otherwise leaves it up until they have. That later lowering happens after stop has returned, so
 * the tests wait in spinUntil instead of reading the flag straight away.
 */
#include "tests/support/async.h"
#include "veltrin/state/loading_cells.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::test::spinUntil;

namespace {

void spinFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    // The limit leaves a second of slack, so on a slow machine the elapsed time ends the wait, not
    // the limit.
    spinUntil([&] { return timer.elapsed() >= ms; }, std::chrono::milliseconds(ms + 1000));
}

// A flag stays up for at least a second after start, measured from start.
TEST(LoadingCellsTest, EarlyStopKeepsTheFlagUpForTheMinimumTime) {
    StateContainer container;
    auto loading = container.controller(loadingProvider(LoadingTag::profiles));
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::profiles)));

    QElapsedTimer sinceStart;
    sinceStart.start();
    loading->start();
    spinFor(200);
    loading->stop();
    EXPECT_TRUE(loading->value());
    ASSERT_TRUE(spinUntil([&] { return !loading->value(); }));
    EXPECT_GE(sinceStart.elapsed(), 1000);
}

TEST(LoadingCellsTest, LateStopOrStopWithoutStartLowersAtOnce) {
    StateContainer container;
    auto never = container.controller(loadingProvider(LoadingTag::backup_restore));
    never->stop();
    EXPECT_FALSE(never->value());

    auto loading = container.controller(loadingProvider(LoadingTag::iconSets));
    loading->start();
    spinFor(1050);
    loading->stop();
    EXPECT_FALSE(loading->value());
}

// A start between stop and the end of the minimum time cancels the lowering.
TEST(LoadingCellsTest, RestartCancelsThePendingLowering) {
    StateContainer container;
    auto loading = container.controller(loadingProvider(LoadingTag::proxies));
    loading->start();
    spinFor(200);
    loading->stop();
    spinFor(300);
    loading->start();
    // The first stop would lower the flag at 1000 ms. The restart comes near 500 ms, so this wait
    // ends near 1400 ms, short of the new minimum at 1500 ms.
    spinFor(900); // past the first stop's deadline
    EXPECT_TRUE(loading->value());
    loading->stop();
    EXPECT_TRUE(loading->value());
    ASSERT_TRUE(spinUntil([&] { return !loading->value(); }));
}

TEST(LoadingCellsTest, FlagsAreKeptPerTag) {
    StateContainer container;
    container.controller(loadingProvider(LoadingTag::scripts))->start();
    drainMicrotasks();
    EXPECT_TRUE(container.exists(loadingProvider(LoadingTag::scripts)));
    EXPECT_TRUE(container.read(loadingProvider(LoadingTag::scripts)));
    EXPECT_FALSE(container.read(loadingProvider(LoadingTag::checkUpdate)));
    EXPECT_EQ(loadingProvider(LoadingTag::scripts), loadingProvider(LoadingTag::scripts));
}

} // namespace
