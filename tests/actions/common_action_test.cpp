// The common action's traffic reads, running toggle and mode cycling over
// the stand-in core.
#include "actions_fixture.h"
#include "veltrin/actions/common_action.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/system_cells.h"

using namespace veltrin;
using namespace veltrin::test;

TEST_F(ActionsTest, ATrafficTickWhileTheLastReadWaitsIsDropped) {
    startCore(R"({"methods": {"getTraffic": {"action": "delay", "delayMs": 300}}})");
    auto common = container->controller(commonActionProvider);
    // The first read is held without being awaited, so with the 300 ms delay it is still open when
    // the second call arrives. That second call returns without asking the core, which is why two
    // ticks leave one call per method and one sample.
    auto first = common->updateTraffic();
    await(common->updateTraffic());
    await(std::move(first));
    EXPECT_EQ(calls(QStringLiteral("getTraffic")).size(), 1);
    EXPECT_EQ(calls(QStringLiteral("getTotalTraffic")).size(), 1);
    EXPECT_EQ(container->read(trafficsProvider).size(), 1);
    EXPECT_EQ(container->read(totalTrafficProvider), Traffic({.up = 5000, .down = 9000}));
    // The next tick reads again.
    await(common->updateTraffic());
    EXPECT_EQ(calls(QStringLiteral("getTraffic")).size(), 2);
    EXPECT_FALSE(common->trafficReading);
}

TEST_F(ActionsTest, AFailedRateReadLeavesTheSamplesAndStillStoresTheTotals) {
    startCore(R"({"methods": {"getTraffic": {"action": "error", "message": "no rate"}}})");
    // Switched on before the read so that the totals prove the setting is honoured: 1000 and 3000
    // here, against 5000 and 9000 in the test above, which leaves it alone.
    container->controller(appSettingProvider)->update([](AppSettingProps s) {
        return s.copyWith({.onlyStatisticsProxy = true});
    });
    auto common = container->controller(commonActionProvider);
    await(common->updateTraffic());
    EXPECT_TRUE(container->read(trafficsProvider).isEmpty());
    EXPECT_EQ(container->read(totalTrafficProvider), Traffic({.up = 1000, .down = 3000}));
    EXPECT_EQ(logs->matching(QStringLiteral("updateTraffic error: ")).size(), 1);
    // The flag has to fall after an error too; left set, it would make later ticks drop as if a
    // read were still waiting.
    EXPECT_FALSE(common->trafficReading);
}

TEST_F(ActionsTest, TheRunningToggleStartsAndStops) {
    startCore();
    auto common = container->controller(commonActionProvider);
    common->toggleRunning();
    // Nothing is awaited on the toggle, so the test spins until both the cell and the core show
    // the start. Only then is the second toggle sure to mean a stop.
    ASSERT_TRUE(spinUntil([&] { return container->read(isStartProvider); }));
    ASSERT_TRUE(spinUntil([&] { return calls(QStringLiteral("startListener")).size() == 1; }));
    common->toggleRunning();
    ASSERT_TRUE(spinUntil([&] { return calls(QStringLiteral("stopListener")).size() == 1; }));
    // Read without waiting: the cell must already be false by the time the stop request has
    // reached the core.
    EXPECT_FALSE(container->read(isStartProvider));
}

TEST_F(ActionsTest, AFailedStartFromTheToggleIsShownAndRolledBack) {
    startCore(R"({"methods": {"startListener": {"action": "error", "message": "port in use"}}})");
    container->controller(commonActionProvider)->toggleRunning();
    ASSERT_TRUE(spinUntil([&] { return noticeTexts().join(' ').contains(QStringLiteral("port in use")); }));
    EXPECT_FALSE(container->read(isStartProvider));
}

TEST(CommonModes, TheModeAfterTheCurrentOne) {
    const QList<Mode> all{Mode::rule, Mode::global, Mode::direct};
    const QList<Mode> noGlobal{Mode::rule, Mode::direct};
    struct Case {
        Mode current;
        QList<Mode> modes;
        Mode next;
    };
    // Besides the plain cycle with wrap-around, two edges are fixed: a current mode that is not in
    // the list goes to the first entry (global with rule and direct gives rule), and an empty list
    // keeps the current mode.
    const Case cases[] = {
        {Mode::rule, all, Mode::global},      {Mode::global, all, Mode::direct},
        {Mode::direct, all, Mode::rule},      {Mode::rule, noGlobal, Mode::direct},
        {Mode::direct, noGlobal, Mode::rule}, {Mode::global, noGlobal, Mode::rule},
        {Mode::direct, {}, Mode::direct},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextMode(c.current, c.modes), c.next) << int(c.current);
}

TEST_F(ActionsTest, TheModeHotkeyCyclesThroughTheAvailableModes) {
    startCore();
    auto common = container->controller(commonActionProvider);
    const PatchClashConfig before = container->read(patchClashConfigProvider);
    QList<Mode> seen;
    for (int i = 0; i < 3; ++i) {
        common->updateMode();
        seen.append(container->read(patchClashConfigProvider).mode());
    }
    EXPECT_EQ(seen, (QList<Mode>{Mode::global, Mode::direct, Mode::rule}));
    // Three steps from rule end on rule again, so comparing the whole configuration shows that
    // cycling touched no other field.
    EXPECT_EQ(container->read(patchClashConfigProvider), before);
}
