// The icon's tap counter: taps that follow one another within the reset
// time count up, the fifth and tenth fire their actions, a pause starts
// the count again.
#include "veltrin/views/about/tap_counter.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

// A tap sequence: a number is that many quick taps, 0 a pause longer than
// the reset time.
struct TapCase {
    const char *name;
    QList<int> steps;
    int fifth;
    int tenth;
    int countAfter;
};

TEST(TapCounter, CountsQuickTapsAndStartsAgainAfterAPauseOrTheTenth) {
    constexpr int kReset = 150;
    const TapCase cases[] = {
        {"five quick taps", {5}, 1, 0, 5},
        {"six to nine do nothing more", {9}, 1, 0, 9},
        {"the tenth, then the count is 0", {10}, 1, 1, 0},
        {"an eleventh starts again from 1", {11}, 1, 1, 1},
        {"fifteen: the fifth of the second round again", {15}, 2, 1, 5},
        {"four, a pause, one", {4, 0, 1}, 0, 0, 1},
        {"a pause after five drops the count", {5, 0}, 1, 0, 0},
    };
    for (const TapCase &c : cases) {
        SCOPED_TRACE(c.name);
        about_views::TapCounter counter;
        counter.setResetAfter(kReset);
        QSignalSpy fifth(&counter, &about_views::TapCounter::fifthTap);
        QSignalSpy tenth(&counter, &about_views::TapCounter::tenthTap);
        for (int step : c.steps) {
            if (step == 0) {
                QTRY_COMPARE_WITH_TIMEOUT(counter.count(), 0, 5000);
                continue;
            }
            for (int i = 0; i < step; ++i)
                counter.tap();
        }
        EXPECT_EQ(fifth.count(), c.fifth);
        EXPECT_EQ(tenth.count(), c.tenth);
        EXPECT_EQ(counter.count(), c.countAfter);
    }
}

} // namespace
} // namespace veltrin::test
