/*
 * Feeds fixed inputs to four pure helpers and compares the results, with no widget or window
 * involved. Measured names become tab widths and starts. Widths and starts, here written out by
 * hand, give the scroll offset that centres a tab. What is left to scroll gives the strength of
 * the end fade. Group names before and after a change decide whether the pager jumps, starts over
 * or stays. The cases share no state, so they can run in any order.
 */
#include "veltrin/views/proxies/proxies_tabs.h"

#include <gtest/gtest.h>

using namespace veltrin::views;

namespace {

// A text width of 10 per character.
double tenEach(const QString &name) { return 10.0 * name.size(); }

TEST(GroupTabsRules, TabsAreMeasuredOnceWithAMinimumAndTheGapBetween) {
    // Each width is the text plus 32, but at least 64: "A" gives 42 and is raised to 64,
    // "Streaming" gives 90 + 32 = 122. A start is the previous start and width plus a gap of 8, so
    // 0 + 64 + 8 = 72 and 72 + 122 + 8 = 202. No gap follows the last tab: 202 + 132 = 334.
    const TabExtents e = tabExtentsOf({"A", "Streaming", "Hong Kong!"}, tenEach, 64, 32);
    EXPECT_EQ(e.widths, QList<double>({64, 122, 132}));
    EXPECT_EQ(e.starts, QList<double>({0, 72, 202}));
    EXPECT_EQ(e.total(), 334);
    // A fraction of a pixel rounds up.
    EXPECT_EQ(tabExtentsOf(
                  {"x"}, [](const QString &) { return 40.2; }, 0, 32)
                  .widths,
              QList<double>({73}));
    // With no tabs there is no last one to read, and the total must still be 0.
    EXPECT_EQ(TabExtents().total(), 0);
}

TEST(GroupTabsRules, TheSelectedTabIsCentredWithinTheScrollRange) {
    const TabExtents e{{100, 100, 100, 100}, {0, 108, 216, 324}};
    struct Case {
        int index;
        double viewport, maxExtent;
        std::optional<double> offset;
    };
    // The offset is the tab's start plus 16 plus half its width, less half the viewport, then
    // clamped to 0 and the scroll extent. Index 0 gives 16 + 50 - 100 = -34, held at 0; index 3
    // gives 290, held at 150. An index outside the list yields no offset rather than a clamped
    // one.
    const Case cases[] = {
        {2, 200, 300, 216 + 16 + 50 - 100},
        {0, 200, 300, 0},   // before the start: 0
        {3, 200, 150, 150}, // past the end: the range's end
        {4, 200, 300, std::nullopt},
        {-1, 200, 300, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tabRevealOffset(e, c.index, c.viewport, c.maxExtent), c.offset) << c.index;
}

TEST(GroupTabsRules, TheEndFadesByWhatIsLeftToScroll) {
    struct Case {
        double maxExtent, offset, fade;
    };
    // With 12 pixels left the fade is half strength. An offset of 120 in a range of 100 is
    // overscroll and must not turn the fade negative.
    for (const Case &c : {Case{0, 0, 0}, Case{100, 0, 1}, Case{100, 88, 0.5}, Case{100, 100, 0}, Case{100, 120, 0}})
        EXPECT_DOUBLE_EQ(tabEdgeFade(c.maxExtent, c.offset), c.fade) << c.maxExtent << " " << c.offset;
}

// The same groups with another current group jump; other groups start over
// on the stored group or the first; no groups change nothing.
TEST(GroupTabsRules, ThePagerFollowsTheCurrentGroup) {
    const QStringList ab{"A", "B", "C"};
    struct Case {
        const char *what;
        QStringList oldNames, names;
        std::optional<QString> current;
        std::optional<int> shown;
        TabFollow follow;
    };
    // An absent shown index means no page exists yet. While the names stay equal, an unknown
    // current group leaves the page alone; once they differ, it falls back to index 0.
    const Case cases[] = {
        {"same, elsewhere", ab, ab, QString("C"), 0, {TabFollow::jump, 2}},
        {"same, shown", ab, ab, QString("C"), 2, {}},
        {"same, not a group", ab, ab, QString("Z"), 1, {}},
        {"first groups", {}, ab, QString("B"), std::nullopt, {TabFollow::replace, 1}},
        {"new, stored missing", ab, {"X", "Y"}, QString("B"), 1, {TabFollow::replace, 0}},
        {"new, none stored", ab, {"X", "A"}, std::nullopt, 0, {TabFollow::replace, 0}},
        {"new, stored there", ab, {"X", "A"}, QString("A"), 0, {TabFollow::replace, 1}},
        {"empty", ab, {}, QString("A"), 0, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tabFollowOf(c.oldNames, c.names, c.current, c.shown), c.follow) << c.what;
}

} // namespace
