// The glass reduction fed with frame durations: two overloaded windows of
// 90 frames lower the mode one step and post the message once; windows
// that are not overloaded in between reset the count; "Restore" puts the
// mode and the ownership back and ends reductions; a moving backdrop is
// frozen first.
#include "veltrin/shell/glass_reduction.h"

#include <gtest/gtest.h>
#include <vector>

using namespace veltrin;
using namespace veltrin::shell;
using namespace std::chrono_literals;

namespace {

struct Settings {
    LiquidGlassMode mode = LiquidGlassMode::ultra;
    bool owned = false;
    bool moves = false;
    bool frozen = false;
    int takeOvers = 0;
    int messages = 0;
    std::function<void()> restore;
    GlassAutoReduction reduction{GlassAutoReduction::Hooks{
        .mode = [this] { return mode; },
        .setMode = [this](LiquidGlassMode next) { mode = next; },
        .owned = [this] { return owned; },
        .takeOver =
            [this] {
                owned = true;
                ++takeOvers;
            },
        .disown = [this] { owned = false; },
        .backdropMoves = [this] { return moves && !frozen; },
        .freezeBackdrop = [this] { frozen = true; },
        .postReduced =
            [this](std::function<void()> action) {
                ++messages;
                restore = std::move(action);
            },
    }};

    Settings() { GlassAutoReduction::resetMessageShownForTesting(); }
    // Frames of 20 ms (slow) and 10 ms, `slow` of each 90 slow, fed in
    // batches of 30 as the window would report them.
    void frames(int windows, int slowPerWindow = 90) {
        for (int w = 0; w < windows; ++w) {
            std::vector<std::chrono::microseconds> window;
            for (int i = 0; i < 90; ++i)
                window.push_back(i < slowPerWindow ? 20ms : 10ms);
            for (int batch = 0; batch < 3; ++batch)
                reduction.feed(std::span(window).subspan(std::size_t(batch) * 30, 30));
        }
    }
};

} // namespace

TEST(GlassAutoReduction, SlowFramesLowerUltraToStandardThenNoneWithOneMessage) {
    Settings s;
    s.frames(2);
    EXPECT_EQ(s.mode, LiquidGlassMode::standard);
    EXPECT_EQ(s.messages, 1);
    EXPECT_TRUE(s.owned);
    s.reduction.modeChanged();
    s.frames(2);
    EXPECT_EQ(s.mode, LiquidGlassMode::none);
    EXPECT_EQ(s.messages, 1);
    EXPECT_EQ(s.takeOvers, 2);
    // At none nothing more is counted.
    s.frames(4);
    EXPECT_EQ(s.takeOvers, 2);
}

TEST(GlassAutoReduction, AWindowThatIsNotOverloadedResetsTheCount) {
    Settings s;
    s.frames(1);
    s.frames(1, 63);
    s.frames(1);
    EXPECT_EQ(s.mode, LiquidGlassMode::ultra);
    EXPECT_EQ(s.messages, 0);
    // 64 of 90 is overloaded; frames of exactly 16,667 us are not slow.
    s.frames(1, 64);
    EXPECT_EQ(s.mode, LiquidGlassMode::standard);
    Settings edge;
    const std::vector<std::chrono::microseconds> exact(180, 16667us);
    edge.reduction.feed(exact);
    EXPECT_EQ(edge.mode, LiquidGlassMode::ultra);
}

TEST(GlassAutoReduction, RestorePutsTheModeAndOwnershipBackAndStopsReducing) {
    for (const bool ownedBefore : {false, true}) {
        Settings s;
        s.owned = ownedBefore;
        s.frames(2);
        ASSERT_TRUE(s.restore);
        s.restore();
        EXPECT_EQ(s.mode, LiquidGlassMode::ultra);
        EXPECT_EQ(s.owned, ownedBefore);
        EXPECT_TRUE(s.reduction.restored());
        s.frames(4);
        EXPECT_EQ(s.mode, LiquidGlassMode::ultra);
    }
}

TEST(GlassAutoReduction, AMovingBackdropIsFrozenBeforeTheGlassIsLowered) {
    Settings s;
    s.moves = true;
    s.frames(2);
    EXPECT_TRUE(s.frozen);
    EXPECT_EQ(s.mode, LiquidGlassMode::ultra);
    EXPECT_EQ(s.messages, 0);
    s.frames(2);
    EXPECT_EQ(s.mode, LiquidGlassMode::standard);
}

TEST(GlassAutoReduction, TheMessageIsPostedOncePerRun) {
    Settings first;
    first.frames(2);
    EXPECT_EQ(first.messages, 1);
    // Another window's reduction later in the same run lowers silently.
    LiquidGlassMode mode = LiquidGlassMode::ultra;
    int messages = 0;
    GlassAutoReduction second(GlassAutoReduction::Hooks{
        .mode = [&mode] { return mode; },
        .setMode = [&mode](LiquidGlassMode next) { mode = next; },
        .owned = [] { return false; },
        .takeOver = [] {},
        .disown = [] {},
        .backdropMoves = {},
        .freezeBackdrop = {},
        .postReduced = [&messages](std::function<void()>) { ++messages; },
    });
    const std::vector<std::chrono::microseconds> slow(180, 20ms);
    second.feed(slow);
    EXPECT_EQ(mode, LiquidGlassMode::standard);
    EXPECT_EQ(messages, 0);
}
