#include "veltrin/ui/velocity_tracker.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using veltrin::ui::VelocityTracker;

namespace {

struct Case {
    const char *name;
    std::vector<std::pair<quint64, double>> samples; // (ms, position)
    double expected;
};

} // namespace

// The speed counts only the last 100 ms, keeps the newest two after a pause,
// and never goes negative in time when a clock runs backwards.
TEST(VelocityTracker, SpeedOverTheLastWindow) {
    const std::vector<Case> cases = {
        {"none", {}, 0},
        {"one sample", {{10, 5}}, 0},
        {"steady 1 px/ms", {{0, 0}, {10, 10}, {20, 20}}, 1000},
        {"old moves leave the window", {{0, 0}, {10, 500}, {200, 500}, {250, 550}}, 1000},
        {"a move after a pause is slow", {{0, 0}, {500, 50}}, 100},
        {"same time twice", {{40, 0}, {40, 30}}, 0},
        {"clock ran backwards", {{100, 0}, {50, 20}}, 0},
        {"reversal", {{0, 100}, {50, 50}, {100, 0}}, -1000},
    };
    for (const Case &c : cases) {
        VelocityTracker tracker;
        for (const auto &[ms, position] : c.samples) {
            tracker.add(ms, position);
        }
        EXPECT_DOUBLE_EQ(tracker.velocity(), c.expected) << c.name;
    }
}

// A long drag still measures its last window; a reset forgets it.
TEST(VelocityTracker, LongDragThenReset) {
    VelocityTracker tracker;
    for (quint64 t = 0; t < 100000; t += 8) {
        tracker.add(t, double(t));
    }
    EXPECT_NEAR(tracker.velocity(), 1000, 1e-9);
    tracker.reset();
    EXPECT_TRUE(tracker.empty());
    EXPECT_DOUBLE_EQ(tracker.velocity(), 0);
}
