// The updating-keys sweep and the theme action on a real container; the
// sweep's timer is shortened, its ages still count 30 s per sweep.

#include "actions_fixture.h"
#include "veltrin/actions/theme_action.h"
#include "veltrin/actions/updating_action.h"
#include "veltrin/state/interface_cells.h"

namespace veltrin::test {
namespace {

class SweepTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        container = std::make_unique<StateContainer>();
        globalState().setContainer(container.get());
        action = container->controller(updatingActionProvider);
        // Shortened before any test starts a key, so the first sweep already runs at this pace.
        // The age added per sweep does not follow the interval.
        action->setSweepIntervalForTesting(std::chrono::milliseconds(10));
        keys = container->controller(updatingKeysProvider);
    }
    // The handles taken from the container are released before the base class tears down.
    void TearDown() override {
        action.reset();
        keys.reset();
        ActionsTest::TearDown();
    }

    // Counts log records, not keys: one sweep that drops two keys adds one.
    int staleWarnings() const {
        int count = 0;
        for (const Log &log : logs->records())
            if (log.payload.contains("discard stale updating state: "))
                ++count;
        return count;
    }

    std::shared_ptr<UpdatingAction> action;
    std::shared_ptr<UpdatingKeys> keys;
};

TEST_F(SweepTest, CoreKeysAreDroppedAtTheSixthSweepAndLocalKeysNever) {
    keys->start(QStringLiteral("profile-1"), UpdatingScope::core);
    keys->start(QStringLiteral("profile-2"), UpdatingScope::core);
    keys->start(QStringLiteral("geo"), UpdatingScope::local);
    ASSERT_TRUE(action->sweepRunning());
    // Long enough for twenty sweeps (10 minutes of ages): the local key stays.
    ASSERT_TRUE(spinUntil([&] { return !keys->value().contains(QStringLiteral("profile-1")); }));
    // The predicate is never true, so this simply keeps the event loop running for 300 ms, about
    // thirty intervals of 10 ms.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(keys->value(), QSet<QString>{QStringLiteral("geo")});
    ASSERT_EQ(staleWarnings(), 1) << "both core keys are named in one warning";
    for (const Log &log : logs->records()) {
        if (!log.payload.contains("discard stale"))
            continue;
        // Both keys started before the first sweep, so they reach the limit together and are named
        // in one line. Only the end is compared, leaving room for whatever the log puts in front.
        EXPECT_TRUE(log.payload.endsWith("discard stale updating state: profile-1, profile-2"))
            << log.payload.toStdString();
        EXPECT_EQ(log.logLevel, LogLevel::warning);
    }
}

TEST_F(SweepTest, TheTimerRunsOnlyWhileKeysUpdateAndANewKeyStartsYoung) {
    // The token returned by start is handed back to stop to end this particular update.
    const qint64 token = keys->start(QStringLiteral("profile-1"), UpdatingScope::core);
    ASSERT_TRUE(action->sweepRunning());
    // Four sweeps' worth of age, then the update ends.
    spinUntil([] { return false; }, std::chrono::milliseconds(45));
    keys->stop(QStringLiteral("profile-1"), token);
    // Checked without running the event loop: stopping the last key must stop the timer at once,
    // not at the next sweep.
    EXPECT_FALSE(action->sweepRunning());
    // Started again, the key needs six sweeps of its own before it is stale.
    action->setSweepIntervalForTesting(std::chrono::milliseconds(100));
    keys->start(QStringLiteral("profile-1"), UpdatingScope::core);
    // About three sweeps at 100 ms. Had the earlier four been carried over, the key would stand at
    // seven, past the limit of six, and be gone by now.
    spinUntil([] { return false; }, std::chrono::milliseconds(350));
    EXPECT_TRUE(keys->value().contains(QStringLiteral("profile-1"))) << "its earlier age was forgotten";
    EXPECT_EQ(staleWarnings(), 0);
    ASSERT_TRUE(spinUntil([&] { return keys->value().isEmpty(); }));
    // The timer also stops when the sweep itself empties the set, not only after an explicit stop.
    EXPECT_FALSE(action->sweepRunning());
}

TEST_F(SweepTest, ThemeFactsReachTheirCellsOnlyAfterTheFrame) {
    auto theme = container->controller(themeActionProvider);
    // The new size is only queued here; the cell keeps its default until the events are drained.
    theme->updateViewSize(ViewSize({.width = 800, .height = 600}));
    EXPECT_EQ(container->read(viewSizeProvider), ViewSize()) << "never during the frame that measured it";
    drainEvents();
    EXPECT_EQ(container->read(viewSizeProvider), ViewSize({.width = 800, .height = 600}));

    // Dark is set by hand first, so an update without a brightness source can be seen to leave the
    // cell's value alone.
    container->controller(systemBrightnessProvider)->setValue(Brightness::dark);
    theme->updateBrightness();
    drainEvents();
    EXPECT_EQ(container->read(systemBrightnessProvider), Brightness::dark) << "no platform reader installed";
    ThemeAction::setBrightnessSource([] { return Brightness::light; });
    theme->updateBrightness();
    // The source already answers light, but the cell still holds dark until the queued write runs.
    EXPECT_EQ(container->read(systemBrightnessProvider), Brightness::dark);
    drainEvents();
    EXPECT_EQ(container->read(systemBrightnessProvider), Brightness::light);
    // The source is set through a static function, so it is cleared to keep later tests from
    // reading light from it.
    ThemeAction::setBrightnessSource({});
}

} // namespace
} // namespace veltrin::test
