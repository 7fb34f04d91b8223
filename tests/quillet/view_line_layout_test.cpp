/*
 * Checks how the layout turns line numbers into vertical positions and back while lines are
 * hidden, measured, estimated and spliced. Small layouts with a row height of 10 keep the expected
 * numbers easy to work out by hand. For larger or shifted layouts the answers are compared with
 * naiveTop, which adds up the visible rows one line at a time.
 */
#include "quillet/view_line_layout.h"

#include <gtest/gtest.h>
#include <random>

using quillet::HiddenRange;
using quillet::ViewLineLayout;

namespace {

ViewLineLayout layoutOf(qint64 lines, double rowHeight = 10) {
    ViewLineLayout layout(rowHeight);
    layout.reset(lines);
    return layout;
}

// The top of a line summed naively, for comparison with the tree.
double naiveTop(const ViewLineLayout &layout, qint64 line) {
    double sum = 0;
    for (qint64 i = 0; i < line; ++i)
        if (!layout.isHidden(i))
            sum += layout.rows(i);
    return sum * layout.rowHeight;
}

} // namespace

TEST(ViewLineLayout, OutOfRangeQueriesClampToTheEnds) {
    ViewLineLayout layout = layoutOf(20);
    EXPECT_EQ(layout.lineTop(-1), 0);
    EXPECT_EQ(layout.lineTop(25), layout.totalHeight());
    EXPECT_EQ(layout.totalHeight(), 200);
    EXPECT_EQ(layout.lineAt(-5), 0);
    EXPECT_EQ(layout.lineAt(1e9), 19);
    EXPECT_EQ(layout.lineAt(10), 1); // a boundary belongs to the line that starts there
    EXPECT_EQ(layoutOf(0).lineAt(3), 0);
    EXPECT_EQ(layoutOf(0).nextVisible(3), 0);
}

TEST(ViewLineLayout, AFoldHidesTheLinesAfterItsHeader) {
    ViewLineLayout layout = layoutOf(20);
    // A fold from line 3 to line 7: lines 4 to 7 are hidden.
    layout.setHiddenRanges({HiddenRange{8, 4}});
    EXPECT_EQ(layout.hiddenCount(), 4);
    EXPECT_EQ(layout.lineTop(8), layout.lineTop(4));
    EXPECT_EQ(layout.lineAt(35), 3);
    EXPECT_EQ(layout.lineAt(40), 8);
    EXPECT_EQ(layout.nextVisible(5), 8);
    EXPECT_EQ(layout.totalHeight(), 160);
    // A run that reaches the end falls back to the last visible line.
    layout.setHiddenRanges({HiddenRange{25, 15}});
    EXPECT_EQ(layout.nextVisible(17), 14);
    layout.setHiddenRanges({});
    EXPECT_EQ(layout.hiddenCount(), 0);
    EXPECT_EQ(layout.totalHeight(), 200);
}

TEST(ViewLineLayout, RowsOfAHiddenLineCountOnceItIsShown) {
    ViewLineLayout layout = layoutOf(10);
    layout.setHiddenRanges({HiddenRange{3, 2}});
    const double before = layout.totalHeight();
    EXPECT_TRUE(layout.setRows(2, 4));
    EXPECT_EQ(layout.totalHeight(), before);
    EXPECT_TRUE(layout.isMeasured(2));
    layout.setHiddenRanges({});
    EXPECT_EQ(layout.totalHeight(), before + 10 + 30);
    EXPECT_FALSE(layout.setRows(2, 4)); // unchanged
}

TEST(ViewLineLayout, SpliceReplacesLinesByUnmeasuredOnes) {
    ViewLineLayout layout = layoutOf(10);
    for (qint64 line = 0; line < 10; ++line)
        layout.setRows(line, int(line % 3) + 1);
    layout.setHiddenRanges({HiddenRange{9, 8}});
    // One line goes and three come in, so 10 - 1 + 3 = 12 and every line after the removed one
    // moves down by two, together with its rows and its hidden state.
    layout.splice(5, 1, 3);
    EXPECT_EQ(layout.lineCount(), 12);
    for (qint64 line = 5; line < 8; ++line) {
        EXPECT_FALSE(layout.isMeasured(line));
        EXPECT_EQ(layout.rows(line), layout.estimate());
    }
    EXPECT_TRUE(layout.isMeasured(4));
    EXPECT_EQ(layout.rows(8), 1);     // old line 6
    EXPECT_EQ(layout.rows(10), 3);    // old line 8
    EXPECT_TRUE(layout.isHidden(10)); // old line 8
    EXPECT_EQ(layout.hiddenCount(), 1);
    EXPECT_EQ(layout.lineTop(12), naiveTop(layout, 12));
}

TEST(ViewLineLayout, EstimatesApplyToUnmeasuredLinesOnly) {
    ViewLineLayout layout = layoutOf(6);
    layout.setRows(1, 3);
    layout.setEstimate(0);
    // An estimate below one row is raised to one.
    EXPECT_EQ(layout.estimate(), 1);
    layout.setEstimate(2.5);
    EXPECT_EQ(layout.rows(0), 2.5);
    EXPECT_EQ(layout.rows(1), 3);
    // Five estimated lines and one measured: (12.5 + 3) × 10 = 155.
    EXPECT_EQ(layout.totalHeight(), (2.5 * 5 + 3) * 10);
    layout.invalidateAll();
    EXPECT_FALSE(layout.isMeasured(1));
    EXPECT_EQ(layout.rows(1), 2.5);
}

TEST(ViewLineLayout, TheTreeAgreesWithNaiveSumsUnderRandomUpdates) {
    // A fixed seed repeats the same updates in every run.
    std::mt19937 random(7);
    ViewLineLayout layout = layoutOf(1000, 16.8);
    for (int round = 0; round < 2000; ++round) {
        const qint64 line = qint64(random() % 1000);
        layout.setRows(line, int(random() % 5) + 1);
        if (round % 500 == 0)
            layout.setHiddenRanges({HiddenRange{qint64(random() % 1000), qint64(random() % 1000)}});
    }
    for (qint64 line = 0; line <= 1000; line += 37) {
        // A row height of 16.8 has no exact binary form, so the two sums may differ slightly.
        ASSERT_NEAR(layout.lineTop(line), naiveTop(layout, line), 1e-6) << line;
        if (line < 1000 && !layout.isHidden(line)) {
            // Stepping 0.1 below the top keeps rounding from landing in the line above. Hidden
            // lines are skipped because no position belongs to them.
            EXPECT_EQ(layout.lineAt(layout.lineTop(line) + 0.1), line);
        }
    }
}
