// Keyed enter and leave bookkeeping: removed entries kept in place while
// they leave, a key added back turning round without an on-left call,
// positions over the staying keys, and the unfolding section's numbers.
#include "veltrin/lists/entry_transitions.h"

#include <gtest/gtest.h>

using namespace veltrin::lists;
using P = veltrin::kit::ItemPositionProvider;

namespace {
// Skipping empty parts turns "" into an empty list; without it the split would give one empty key,
// and the cases with no entries would test something else.
QStringList keys(const char *text) { return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts); }
// The entries here are plain strings, so each one serves as its own key.
QString same(const QString &s) { return s; }
} // namespace

TEST(KeepLeaving, KeepsRemovedEntriesWhereTheyStood) {
    struct Case {
        const char *current;
        const char *next;
        const char *shown;
    };
    // A removed entry goes just before the next survivor that followed it in the old list, even if
    // that survivor has moved: from "a b c" to "c a", b stays ahead of c and gives "b c a". With
    // no survivor after it, as for c in "a b c" to "a b", it goes at the end.
    const Case cases[] = {
        {"a b c", "a c", "a b c"},   {"a b c", "b c", "a b c"}, {"a b c", "a b", "a b c"},
        {"a b c d", "d", "a b c d"}, {"a b c", "", "a b c"},    {"a b", "a x b", "a x b"},
        {"a b c", "c a", "b c a"},   {"", "a b", "a b"},        {"a b c d", "a d x", "a b c d x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keepLeaving(keys(c.current), keys(c.next), same), keys(c.shown)) << c.current << " -> " << c.next;
}

TEST(EntryTransitions, LeavesGrowBackAndReportTheEnd) {
    QStringList left;
    // The callback collects the keys whose leave has run to its end, so an empty list also proves
    // that no leave was reported too early.
    EntryTransitions<QString> transitions([&left](const QString &key) { left.append(key); });
    QStringList shown = keys("a b c");
    // Initial entries have no animation.
    EXPECT_FALSE(transitions.animationOf(QStringLiteral("a")).has_value());

    // The duration is in milliseconds while advance takes seconds: 0.15 is half of 300. A leaving
    // entry's value runs down from 1 to 0.
    shown = transitions.sync(shown, keys("a c"), same, 300);
    EXPECT_EQ(shown, keys("a b c"));
    EXPECT_TRUE(transitions.isLeaving(QStringLiteral("b")));
    EXPECT_DOUBLE_EQ(transitions.animationOf(QStringLiteral("b"))->value, 1.0);
    transitions.advance(0.15);
    EXPECT_NEAR(transitions.animationOf(QStringLiteral("b"))->value, 0.5, 1e-9);

    // Back before the leave ends: it turns round from where it is.
    shown = transitions.sync(shown, keys("a b c"), same, 300);
    EXPECT_FALSE(transitions.isLeaving(QStringLiteral("b")));
    EXPECT_EQ(transitions.animationOf(QStringLiteral("b"))->direction, +1);
    // 0.1 s of 300 ms adds a third to the 0.5 where b turned round, giving about 0.833; a restart
    // from 0 would give only 0.333.
    transitions.advance(0.1);
    EXPECT_NEAR(transitions.animationOf(QStringLiteral("b"))->value, 0.5 + 1.0 / 3, 1e-9);
    // More than enough time for b to finish growing. Its earlier leave was called off, so the
    // callback must stay silent.
    transitions.advance(1);
    EXPECT_TRUE(left.isEmpty());

    // A new key enters from 0; a removed one ends after its duration.
    shown = transitions.sync(shown, keys("a x c"), same, 300);
    EXPECT_EQ(shown, keys("a x b c")); // b just before the survivor after it
    EXPECT_DOUBLE_EQ(transitions.animationOf(QStringLiteral("x"))->value, 0.0);
    transitions.advance(0.2);
    EXPECT_TRUE(left.isEmpty());
    // The steps of 0.2 and 0.1 add up to the full 300 ms, so b's leave and x's entrance end in the
    // same step. The bookkeeping for b is dropped, while x stays at 1.
    transitions.advance(0.1);
    EXPECT_EQ(left, keys("b"));
    EXPECT_FALSE(transitions.animationOf(QStringLiteral("b")).has_value());
    EXPECT_FALSE(transitions.isLeaving(QStringLiteral("b")));
    EXPECT_DOUBLE_EQ(transitions.animationOf(QStringLiteral("x"))->value, 1.0);
    EXPECT_FALSE(transitions.running());
}

TEST(EntryTransitions, PlacesOnlyTheStayingKeys) {
    EntryTransitions<QString> transitions({});
    transitions.place(keys("a b c"));
    EXPECT_EQ(transitions.positionOf(QStringLiteral("a")), P::Start);
    EXPECT_EQ(transitions.positionOf(QStringLiteral("c")), P::End);
    // The list still contains a, which is leaving. Placing it must pass over a, so b becomes the
    // start of the group although it is second in the list.
    const QStringList shown = transitions.sync(keys("a b c"), keys("b c"), same, 300);
    transitions.place(shown);
    EXPECT_EQ(transitions.positionOf(QStringLiteral("a")), P::Start); // keeps its old place while leaving
    EXPECT_EQ(transitions.positionOf(QStringLiteral("b")), P::Start);
    EXPECT_EQ(transitions.positionOf(QStringLiteral("c")), P::End);
    transitions.place(keys("x"));
    EXPECT_EQ(transitions.positionOf(QStringLiteral("x")), P::StartAndEnd);
    // With 1 as the second argument the last key no longer closes the group: y is Middle instead
    // of End, and below a lone z is Start instead of StartAndEnd.
    transitions.place(keys("x y"), 1);
    EXPECT_EQ(transitions.positionOf(QStringLiteral("x")), P::Start);
    EXPECT_EQ(transitions.positionOf(QStringLiteral("y")), P::Middle);
    transitions.place(keys("z"), 1);
    EXPECT_EQ(transitions.positionOf(QStringLiteral("z")), P::Start);
    EXPECT_EQ(transitions.positionOf(QStringLiteral("unknown")), P::Middle);
}

TEST(EntryTransitions, GrowthAndFadeOfOneEntry) {
    EXPECT_DOUBLE_EQ(entryHeightFactor(0), 0);
    EXPECT_DOUBLE_EQ(entryHeightFactor(1), 1);
    // Slightly above 0.5 at the midpoint, so the height follows a curve and not the plain value.
    EXPECT_NEAR(entryHeightFactor(0.5), 0.517, 0.001);
    // The entry stays invisible through the first half of its growth and then fades in: at 0.75 it
    // is halfway through the second half, hence 0.5.
    EXPECT_DOUBLE_EQ(entryOpacity(0.5), 0);
    EXPECT_DOUBLE_EQ(entryOpacity(0.75), 0.5);
    EXPECT_DOUBLE_EQ(entryOpacity(1), 1);
}

TEST(UnfoldEntries, CountsOffsetsAndFades) {
    // 900 / 48 is 18.75, truncated to 18 plus 1, so 19 rows. The visible count is three quarters
    // of 18.75, which is 14.0625. Both are capped by the number of entries, as the calls with 3
    // show.
    EXPECT_EQ(unfoldingCount(900, 200), 19);
    EXPECT_DOUBLE_EQ(visibleCountOf(900, 200), 14.0625);
    EXPECT_EQ(unfoldingCount(900, 3), 3);
    EXPECT_DOUBLE_EQ(visibleCountOf(900, 3), 3);
    // Middle rows fade in during the first half, outer ones in the second.
    const double a = 4;
    // Closeness is the distance of a row's middle from the centre of the visible rows, as a share
    // of half their count. With 4 visible, row 0 gives |0.5 - 2| / 2 = 0.75 and row 1 gives 0.25;
    // row 9 would give 3.75 and is held at 1.
    EXPECT_DOUBLE_EQ(unfoldCloseness(a, 0), 0.75);
    EXPECT_DOUBLE_EQ(unfoldCloseness(a, 1), 0.25);
    EXPECT_DOUBLE_EQ(unfoldCloseness(a, 9), 1.0);
    // These values fit a fade that starts at half the closeness and lasts 0.5: row 1 runs from
    // 0.125 to 0.625, row 9 from 0.5 to 1.
    EXPECT_DOUBLE_EQ(unfoldOpacity(a, 1, 0.125), 0.0);
    EXPECT_DOUBLE_EQ(unfoldOpacity(a, 1, 0.625), 1.0);
    EXPECT_DOUBLE_EQ(unfoldOpacity(a, 9, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(unfoldOpacity(a, 9, 1.0), 1.0);
    // Row 2 starts 2.5 back, its index plus one half, and ends with no offset.
    EXPECT_DOUBLE_EQ(unfoldOffset(2, 0), -2.5);
    EXPECT_DOUBLE_EQ(unfoldOffset(2, 1), 0);
}
