// The alert dialog's action layout, centred title and pop-in scale.
#include "veltrin/navigation/alert_layout.h"

#include <gtest/gtest.h>

using namespace veltrin::navigation;

namespace {

// Every action 48 tall whatever its width.
double fixedHeight(int, double) { return 48; }

TEST(AlertActions, TwoShortActionsSitSideBySideStartingAtTheReadingStart) {
    // The 8 px gap leaves 292 of the 300, so each action gets 146 and the second starts at 146 + 8
    // = 154. The wanted widths 80 and 60 only decide whether the pair fits; they do not set the
    // shares.
    const auto ltr = AlertActionsLayout::layout(false, false, 300, {80, 60}, fixedHeight);
    EXPECT_EQ(ltr.size, QSizeF(300, 48));
    EXPECT_EQ(ltr.rects[0], QRectF(0, 0, 146, 48));
    EXPECT_EQ(ltr.rects[1], QRectF(154, 0, 146, 48));
    const auto rtl = AlertActionsLayout::layout(false, true, 300, {80, 60}, fixedHeight);
    // Right to left swaps the two places: the first action is now at 154.
    EXPECT_EQ(rtl.rects[0], QRectF(154, 0, 146, 48));
    EXPECT_EQ(rtl.rects[1], QRectF(0, 0, 146, 48));
}

TEST(AlertActions, RowsOfDifferentHeightAreCentred) {
    const auto out =
        AlertActionsLayout::layout(false, false, 300, {80, 60}, [](int i, double) { return i == 0 ? 48.0 : 60.0; });
    // The row is as tall as its tallest action, 60. The 48 tall one is moved down by (60 - 48) / 2
    // = 6.
    EXPECT_EQ(out.size, QSizeF(300, 60));
    EXPECT_EQ(out.rects[0].y(), 6);
    EXPECT_EQ(out.rects[1].y(), 0);
}

// Inputs that must lead to a stack in a width of 300. The stacked flag asks for it outright;
// otherwise the number of actions and their widths decide.
struct StackCase {
    const char *name;
    bool stacked;
    QList<double> widths;
};

class AlertActionsStack : public ::testing::TestWithParam<StackCase> {};

// Stacked: the second action on top, the first at the bottom, 8 apart.
TEST_P(AlertActionsStack, StacksTheFirstActionAtTheBottom) {
    const StackCase &c = GetParam();
    EXPECT_FALSE(AlertActionsLayout::sideBySide(c.stacked, c.widths, 300)) << c.name;
    const auto out = AlertActionsLayout::layout(c.stacked, false, 300, c.widths, fixedHeight);
    const int n = int(c.widths.size());
    // Each action is 48 tall with gaps of 8 between them: two take 104, three take 160.
    EXPECT_EQ(out.size, QSizeF(300, 48 * n + 8 * (n - 1))) << c.name;
    for (int i = 1; i < n; ++i)
        EXPECT_EQ(out.rects[i], QRectF(0, (i - 1) * 56, 300, 48)) << c.name << i;
    // One step is 48 + 8 = 56. With three actions, the second is at 0, the third at 56 and the
    // first at 112.
    EXPECT_EQ(out.rects[0], QRectF(0, (n - 1) * 56, 300, 48)) << c.name;
}

// 147 is one more than the 146 that half the row offers, so that pair just fails to fit. The tests
// are named by index because the case names contain spaces, which GoogleTest does not accept in a
// test name.
INSTANTIATE_TEST_SUITE_P(Cases, AlertActionsStack,
                         ::testing::Values(StackCase{"one too wide", false, {80, 147}},
                                           StackCase{"three", false, {40, 40, 40}},
                                           StackCase{"asked to stack", true, {40, 40}}, StackCase{"one", false, {40}}),
                         [](const auto &info) { return std::to_string(info.index); });

TEST(AlertActions, NoActionsTakeNoHeightAndAnUnboundedWidthTakesTheWidest) {
    // With no actions there is no gap to count either, so the height is 0 and not negative.
    EXPECT_EQ(AlertActionsLayout::layout(false, false, 300, {}, fixedHeight).size, QSizeF(300, 0));
    const auto out = AlertActionsLayout::layout(false, false, std::nullopt, {120, 200, 90}, fixedHeight);
    EXPECT_EQ(out.size.width(), 200);
}

TEST(CenteredTitle, CentredOnTheFullWidthWhateverTheTrailingControl) {
    const auto title = [](double) { return 22.0; };
    // The control's 50 is kept free on both sides, which leaves 300 - 2 * 50 = 200 for the title,
    // starting at 50. The row takes the taller height, 30, and the title is centred at (30 - 22) /
    // 2 = 4.
    const auto ltr = CenteredTitleLayout::layout(false, 300, 100, title, QSizeF(50, 30));
    EXPECT_EQ(ltr.size, QSizeF(300, 30));
    EXPECT_EQ(ltr.title, QRectF(50, 4, 200, 22));
    EXPECT_EQ(ltr.trailing, QRectF(250, 0, 50, 30));
    const auto rtl = CenteredTitleLayout::layout(true, 300, 100, title, QSizeF(50, 30));
    EXPECT_EQ(rtl.trailing, QRectF(0, 0, 50, 30));
    // Wider than half the width: the title gets no width at all.
    EXPECT_EQ(CenteredTitleLayout::layout(false, 300, 100, title, QSizeF(160, 30)).title.width(), 0);
    // Unbounded: the title's widest plus the control on both sides.
    EXPECT_EQ(CenteredTitleLayout::layout(false, std::nullopt, 100, title, QSizeF(50, 30)).size.width(), 200);
}

TEST(AlertPopIn, ShrinksFromOnePointTwoAndFreezesWhenPopped) {
    EXPECT_DOUBLE_EQ(AlertPopIn::curve(0), 0);
    EXPECT_NEAR(AlertPopIn::curve(1), 1, 1e-9);
    EXPECT_GT(AlertPopIn::curve(0.5), 0.9); // a 275 ms spring over 404 ms: mostly settled by the middle
    // The flipped curve is the same curve turned around: its value at t is 1 minus the curve at 1
    // - t.
    EXPECT_NEAR(AlertPopIn::flippedCurve(0.25), 1 - AlertPopIn::curve(0.75), 1e-12);
    AlertPopIn popIn;
    // The scale is linear in its argument, 1.2 - 0.2 * t; the curve is not applied inside it.
    EXPECT_DOUBLE_EQ(popIn.scale(0), 1.2);
    EXPECT_DOUBLE_EQ(popIn.scale(1), 1.0);
    // Popped mid-entrance at scale 1.1: it fades out at 1.1.
    popIn.reversing(0.5);
    // After reversing(0.5) the scale stays at 1.2 - 0.2 * 0.5 = 1.1, whatever argument follows.
    EXPECT_DOUBLE_EQ(popIn.scale(0.2), 1.1);
    EXPECT_DOUBLE_EQ(popIn.scale(0), 1.1);
    popIn.running();
    // running() lifts the freeze, and the formula applies again: 1.2 - 0.2 * 0.2 = 1.16.
    EXPECT_DOUBLE_EQ(popIn.scale(0.2), 1.16);
}

} // namespace
