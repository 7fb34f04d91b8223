// The memory card and its sheet: the readings' numbers as case tables; the
// card over the stand-in core (our memory plus the core's, the bar and the
// legend, the sheet's leave to poll), with the core stopped (no core call,
// one part, "Core is not running"), and the release: its message when the
// core answers true, the failure text when it answers false or fails, one
// release for two quick presses.
#include "live_cards_fixture.h"
#include "veltrin/views/dashboard/dashboard_style.h"
#include "veltrin/views/dashboard/memory_bar.h"
#include "veltrin/views/dashboard/memory_info.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using namespace veltrin;
using namespace veltrin::views;

namespace {

// Binary megabytes, matching the amounts the card shows: a core of 50 * MB reads "50 MB".
constexpr qint64 MB = 1024 * 1024;

// Plain numbers in a fixed order, resident memory first. The other four are the parts that
// coreOther() takes away from it.
CoreMemoryStats stats(qint64 rss, qint64 heapInuse, qint64 heapIdle, qint64 stack, qint64 runtime) {
    return CoreMemoryStats(
        {.rss = rss, .heapInuse = heapInuse, .heapIdle = heapIdle, .stackInuse = stack, .runtimeOther = runtime});
}

// Pasted by load() into the body of its root Rectangle, so the first line sizes that rectangle.
// The objectName is what itemNamed() searches for.
constexpr const char *kCard = R"(
  width: 420; height: 300
  MemoryInfo { objectName: "card"; x: 10; y: 10; width: 400 }
)";

constexpr const char *kSheet = R"(
  width: 420; height: 700
  MemoryDetailSheet { objectName: "sheet"; anchors.fill: parent }
)";

// Gives null when the item has no such property or it holds another type.
MemoryInfoState *stateOf(QQuickItem *card) { return card->property("memoryState").value<MemoryInfoState *>(); }

} // namespace

TEST(MemorySnapshot, ResolvesTheCoresPartAndWhatItsStatisticsLeaveOut) {
    struct Case {
        const char *what;
        std::optional<CoreMemoryStats> stats;
        qint64 core;
        qint64 other;
    };
    // With rss 100 and parts 40 + 10 + 5 + 5 = 60, the other part is 40. With rss 50 the same
    // parts would give -10, which is held at 0.
    const Case cases[] = {
        {"no statistics", std::nullopt, 0, 0},
        {"statistics below the resident memory", stats(100, 40, 10, 5, 5), 100, 40},
        {"statistics above it: no other", stats(50, 40, 10, 5, 5), 50, 0},
    };
    for (const Case &c : cases) {
        const MemorySnapshot snapshot = MemorySnapshot::resolve(c.stats, 30);
        EXPECT_EQ(snapshot.appRss, 30) << c.what;
        EXPECT_EQ(snapshot.coreRss, c.core) << c.what;
        EXPECT_EQ(snapshot.total(), 30 + c.core) << c.what;
        EXPECT_EQ(snapshot.coreOther(), c.other) << c.what;
        // Missing statistics stay missing instead of turning into zeros, so a stopped core can be
        // told from one that reports nothing.
        EXPECT_EQ(snapshot.coreStats.has_value(), c.stats.has_value()) << c.what;
    }
}

TEST(MemorySnapshot, ReleaseOutcomesAndShares) {
    // The expected texts are English, so that language is loaded before any text is built.
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    // The total before the release is 70 + 30 = 100 MB; each reading after it is compared with
    // that.
    const MemorySnapshot before = MemorySnapshot::resolve(stats(70 * MB, 0, 0, 0, 0), 30 * MB);
    struct Case {
        const char *what;
        std::optional<MemorySnapshot> after;
        bool answered;
        QString text;
    };
    // 68.5 + 30 = 98.5 MB leaves 1.5 MB released. Growth to 110 MB would be -10 and counts as 0,
    // which gives the message without a figure. A refusal by the core gives the failure text even
    // though a second reading exists.
    const Case cases[] = {
        {"freed 1.5 MB", MemorySnapshot::resolve(stats(68 * MB + MB / 2, 0, 0, 0, 0), 30 * MB), true,
         QStringLiteral("Released 1.5MB")},
        {"freed nothing measurable", before, true, QStringLiteral("Memory released")},
        {"grew meanwhile (clamped at 0)", MemorySnapshot::resolve(stats(80 * MB, 0, 0, 0, 0), 30 * MB), true,
         QStringLiteral("Memory released")},
        {"no second reading", std::nullopt, true, QStringLiteral("Memory released")},
        {"the core said no", before, false, QStringLiteral("Failed to release memory")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(memoryReleaseText(memoryReleaseOf(before, c.after, c.answered)), c.text) << c.what;

    struct Share {
        qint64 bytes;
        qint64 total;
        QString text;
    };
    // One decimal at most, dropped when it is zero: 1 of 3 is 33.3%, 30 of 30 is 100%. A total of
    // 0 gives 0% instead of a division by zero.
    const Share shares[] = {{30, 30, "100%"}, {1, 3, "33.3%"}, {1, 8, "12.5%"}, {5, 0, "0%"}, {0, 7, "0%"}};
    for (const Share &s : shares)
        EXPECT_EQ(memoryShareText(s.bytes, s.total), s.text) << s.bytes << "/" << s.total;
}

// Flex values are whole percents times 100, so a full bar adds up to 10000: 1 of 3 rounds to 33%
// and becomes 3300. A gap belongs to the part after it and is there only when a part before it has
// a size too.
TEST(MemoryBar, SharesAndGaps) {
    struct Case {
        const char *what;
        QList<qint64> bytes;
        QList<double> flex;
        QList<double> gaps;
        bool empty;
    };
    const Case cases[] = {
        {"30 to 70", {30 * MB, 70 * MB}, {3000, 7000}, {0, 2}, false},
        {"core stopped", {30 * MB, 0}, {10000, 0}, {0, 0}, false},
        {"only the core", {0, 70 * MB}, {0, 10000}, {0, 0}, false},
        {"negative counts as 0", {-5, 10}, {0, 10000}, {0, 0}, false},
        {"nothing yet", {0, 0}, {0, 0}, {0, 0}, true},
        {"rounded to whole percents", {1, 2}, {3300, 6700}, {0, 2}, false},
    };
    for (const Case &c : cases) {
        const MemoryBarTargets t = memoryBarTargets(c.bytes);
        EXPECT_EQ(t.flex, c.flex) << c.what;
        EXPECT_EQ(t.gaps, c.gaps) << c.what;
        EXPECT_EQ(t.empty, c.empty) << c.what;
    }
    // 30 to 70 across 202 px: 2 px between, the rest shared 30:70.
    const auto spans = memoryBarSpans({3000, 7000}, {0, 2}, 202);
    // Spans are start and end positions, not widths. 202 - 2 = 200 px are shared: 30% ends at 60,
    // the gap runs to 62, and the other 140 px end at 202.
    EXPECT_DOUBLE_EQ(spans[0].first, 0);
    EXPECT_DOUBLE_EQ(spans[0].second, 60);
    EXPECT_DOUBLE_EQ(spans[1].first, 62);
    EXPECT_DOUBLE_EQ(spans[1].second, 202);
}

using MemoryCardTest = test::LiveCardsTest;

TEST_F(MemoryCardTest, ShowsOurMemoryAndTheCoresAndLeavesPollingToItsSheet) {
    start("{}", true);
    ASSERT_TRUE(load(kCard, QSize(420, 300)));
    auto *card = itemNamed("card");
    ASSERT_TRUE(card);
    MemoryInfoState *memory = stateOf(card);
    ASSERT_TRUE(memory);
    // Polling follows the application's state, which depends on window focus in a test run.
    // Detached and set to active by hand, it runs regardless.
    memory->polling().detachFromApplication();
    memory->polling().setApplicationState(Qt::ApplicationActive);
    ASSERT_TRUE(harness->waitFor([&] { return memory->hasCoreStats() && memory->appRss() > 0; }, 10000));
    EXPECT_EQ(memory->coreRss(), 50 * MB);
    EXPECT_EQ(memory->coreOther(), 23 * MB);
    // The figure shows the number alone, so the unit after the space is cut off.
    EXPECT_EQ(textOf("figureValue"), dashboardTraffic(memory->total()).section(u' ', 0, 0));
    // The legend: App with our figure, Core with the core's.
    const QStringList amounts = textsOf("legendAmount");
    ASSERT_EQ(amounts.size(), 2);
    EXPECT_EQ(amounts[0], dashboardTraffic(memory->appRss()));
    EXPECT_EQ(amounts[1], QStringLiteral("50 MB"));
    auto *bar = qobject_cast<MemoryBar *>(itemNamed("memoryBar"));
    ASSERT_TRUE(bar);
    // Spans are measured once the bar has come to rest, because in motion they lie between old and
    // new values.
    ASSERT_TRUE(harness->waitFor([&] { return !bar->moving(); }));
    const auto spans = bar->spans();
    ASSERT_EQ(spans.size(), 2);
    EXPECT_DOUBLE_EQ(spans[1].first - spans[0].second, 2);

    // The sheet opens: the card stops; it closes: the card reads at once.
    memory->setDetailOpen(true);
    EXPECT_FALSE(memory->polling().isRunning());
    // Counted while the card is stopped, so a later increase can only come from the reading that
    // closing the sheet sets off.
    const int before = int(calls(QStringLiteral("getMemoryStats")).size());
    memory->setDetailOpen(false);
    EXPECT_TRUE(memory->polling().isRunning());
    ASSERT_TRUE(harness->waitFor([&] { return calls(QStringLiteral("getMemoryStats")).size() > before; }));

    // A new reading changes the legend's amounts, not its delegates (made
    // anew, they would be drawn anew on every reading).
    QQuickItem *amount = itemNamed("legendAmount");
    const double rss = memory->appRss();
    // Filling the block with ones writes to all of it, so that the process's resident memory
    // really grows and the next reading differs.
    const std::vector<char> held(32 * MB, 1);
    // Opening and closing makes the card read at once, without waiting for the next poll.
    memory->setDetailOpen(true);
    memory->setDetailOpen(false);
    ASSERT_TRUE(harness->waitFor([&] { return memory->appRss() != rss; }));
    // The same item pointer means that the delegate was kept; the line below shows that its text
    // was updated.
    EXPECT_EQ(itemNamed("legendAmount"), amount);
    EXPECT_EQ(textsOf("legendAmount").value(0), dashboardTraffic(memory->appRss()));
    // Using the block down here keeps it allocated through the reading above.
    EXPECT_EQ(held[held.size() / 2], 1);

    EXPECT_TRUE(test::controlsWithoutRoleOrNameIn(root).isEmpty())
        << test::controlsWithoutRoleOrNameIn(root).join("\n").toStdString();
    EXPECT_TRUE(harness->takeWarnings().isEmpty());
}

// A stopped core must not be asked for statistics, so the card falls back to this process's memory
// alone.
TEST_F(MemoryCardTest, WithTheCoreStoppedOnlyOurMemoryCounts) {
    start("{}", false);
    ASSERT_TRUE(load(kCard, QSize(420, 300), "Mobile"));
    MemoryInfoState *memory = stateOf(itemNamed("card"));
    memory->polling().detachFromApplication();
    memory->polling().setApplicationState(Qt::ApplicationActive);
    ASSERT_TRUE(harness->waitFor([&] { return memory->appRss() > 0; }));
    EXPECT_FALSE(memory->hasCoreStats());
    EXPECT_EQ(memory->total(), memory->appRss());
    auto *bar = qobject_cast<MemoryBar *>(itemNamed("memoryBar"));
    EXPECT_FALSE(bar->moving()); // the first parts appear at once
    const auto spans = bar->spans();
    // A single part takes the full width, since a gap needs a second part with a size.
    EXPECT_DOUBLE_EQ(spans[0].second, bar->width()); // one part, no gap
    EXPECT_TRUE(calls(QStringLiteral("getMemoryStats")).isEmpty());
    // On a phone the whole card is the button.
    const QList<test::AccessibleNode> tree = test::accessibleTreeOf(harness->window());
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](const test::AccessibleNode &node) {
        return node.role == QAccessible::Button && node.name == QStringLiteral("Memory info");
    }));

    // Loading replaces the harness and its items, so the card's state and bar obtained above must
    // not be used from here on.
    ASSERT_TRUE(load(kSheet, QSize(420, 700)));
    EXPECT_TRUE(shows("coreNotRunning", QString()) || itemNamed("coreNotRunning"));
    ASSERT_TRUE(harness->waitFor([&] { return itemNamed("coreNotRunning") != nullptr; }));
    EXPECT_EQ(itemNamed("coreNotRunning")->property("title").toString(), QStringLiteral("Core is not running"));
}

TEST_F(MemoryCardTest, TheSheetSharesTheCoresStatistics) {
    start("{}", true);
    ASSERT_TRUE(load(kSheet, QSize(420, 700)));
    auto *sheet = itemNamed("sheet");
    MemoryInfoState *memory = sheet->property("memoryState").value<MemoryInfoState *>();
    memory->polling().detachFromApplication();
    memory->polling().setApplicationState(Qt::ApplicationActive);
    ASSERT_TRUE(harness->waitFor([&] { return memory->hasCoreStats(); }, 10000));
    QStringList shares;
    // Rows appear as readings arrive, so this waits for all six before comparing; the last list
    // seen is printed on failure.
    ASSERT_TRUE(harness->waitFor([&] {
        shares = textsOf("memoryShare");
        return shares.size() == 6;
    })) << shares.join(", ").toStdString();
    // App 100%; heap in use, heap idle, stacks, runtime, other of 50 MB.
    EXPECT_EQ(shares, (QStringList{"100%", "40%", "8%", "2%", "4%", "46%"}));
    EXPECT_TRUE(test::controlsWithoutRoleOrNameIn(root).isEmpty())
        << test::controlsWithoutRoleOrNameIn(root).join("\n").toStdString();
}

TEST_F(MemoryCardTest, ReleaseReportsTheCoresAnswer) {
    struct Case {
        const char *what;
        QByteArray scenario;
        bool succeeded;
    };
    const Case cases[] = {
        {"the core released", "{}", true},
        {"the core answered false", R"({"methods": {"forceGc": {"result": false}}})", false},
        {"the core gave no answer", R"({"methods": {"forceGc": {"result": null}}})", false},
        {"the core failed", R"({"methods": {"forceGc": {"action": "error", "message": "boom"}}})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt by hand so that each case gets its own core, container and list of notices. This
        // first ends the set-up made by the test framework, whose final tear-down then matches the
        // last SetUp here.
        TearDown();
        SetUp();
        start(c.scenario, true);
        MemoryInfoState memory;
        memory.setDetail(true);
        // Connected before release(), so the signal cannot be missed; wait() runs the event loop
        // in which the answer arrives.
        QSignalSpy finished(&memory, &MemoryInfoState::releaseFinished);
        memory.release();
        memory.release(); // ignored: one release runs
        EXPECT_TRUE(memory.releasing());
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_FALSE(memory.releasing());
        EXPECT_EQ(calls(QStringLiteral("forceGc")).size(), 1);
        EXPECT_EQ(finished.first().at(1).toBool(), c.succeeded);
        // Two presses lead to one call and one notice.
        ASSERT_EQ(presenter->notices.size(), 1);
        const QString text = presenter->notices.first();
        if (c.succeeded) {
            // Both texts are possible because this process's real memory is part of the readings
            // and may shrink or grow between them.
            EXPECT_TRUE(text == QStringLiteral("Memory released") || text.startsWith(QStringLiteral("Released ")))
                << text.toStdString();
            EXPECT_EQ(presenter->levels.first(), MessageLevel::success);
        } else {
            EXPECT_EQ(text, QStringLiteral("Failed to release memory"));
            EXPECT_EQ(presenter->levels.first(), MessageLevel::error);
        }
    }
}

// A release still under way must survive the loss of its state object: the call goes out, but its
// outcome is not shown.
TEST_F(MemoryCardTest, ASheetClosedDuringTheReleaseShowsNothing) {
    start(R"({"methods": {"forceGc": {"delayMs": 300}}})", true);
    auto memory = std::make_unique<MemoryInfoState>();
    memory->release();
    // Destroyed before the event loop runs again, and the delayed answer makes sure that the core
    // replies to a release whose state is gone.
    memory.reset();
    // The core's answer and the 500 ms hold pass with the state gone: its
    // release ends at its next wait and shows nothing.
    test::ViewHarness loop;
    // Shows that the release did reach the core, so the empty list of notices below is not just
    // the result of nothing having been sent.
    ASSERT_TRUE(loop.waitFor([&] { return !calls(QStringLiteral("forceGc")).isEmpty(); }));
    // Covers the 300 ms delay of the answer plus the 500 ms hold, the time by which a notice would
    // have been shown.
    QTest::qWait(800);
    EXPECT_TRUE(presenter->notices.isEmpty());
}
