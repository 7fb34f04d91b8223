/*
 * Pins down process-wide names, two small calculations and the frame load detector. The detector
 * keeps its state between calls, so the order of calls within its tests matters.
 */
#include "veltrin/common/constants.h"
#include "veltrin/common/message_exception.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <vector>

using namespace veltrin;
using namespace std::chrono_literals;

namespace {

TEST(Constants, ProcessWideNames) {
    EXPECT_EQ(appHelperService(), "OrbelithHelperService");
    EXPECT_EQ(helperPortKey(), "SYSTEM\\CurrentControlSet\\Services\\OrbelithHelperService\\Runtime");
    EXPECT_EQ(helperPortFilePath(), "/run/OrbelithHelperService/port");
    EXPECT_EQ(appSystemName(), "Orbelith");
    // Once unescaped, this is \\.\pipe\VeltrinCore_ followed by exactly 32 lowercase hex digits.
    static const QRegularExpression pipe("^\\\\\\\\\\.\\\\pipe\\\\VeltrinCore_[0-9a-f]{32}$");
    EXPECT_TRUE(pipe.match(windowsPipeName()).hasMatch()) << windowsPipeName().toStdString();
    EXPECT_EQ(windowsPipeName(), windowsPipeName()) << "one name per process";
    EXPECT_NE(newCoreSessionId(), newCoreSessionId());
    EXPECT_EQ(getCaptionButtonSize(), QSize(46, 32));
    EXPECT_EQ(MessageException("as is").toString(), "as is");
}

TEST(Constants, CoreGuard) {
    // Both results equal a multiple of the timeout plus 5 s: 2 × 10 + 5 without a count, and 6 ×
    // 10 + 5 with it.
    EXPECT_EQ(coreGuardFor(10000ms), 25s);
    EXPECT_EQ(coreGuardFor(10000ms, 6), 65s);
}

TEST(Constants, ProfilesColumns) {
    EXPECT_EQ(getProfilesColumns(1000, 300, 16), 3);
    EXPECT_EQ(getProfilesColumns(100, 300, 16), 1);
    EXPECT_EQ(getProfilesColumns(5000, 300, 16), 3);
    // Two columns of 300 and one gap of 16 fill 616 exactly, so an exact fit counts. The rows
    // above show the limits of 1 and 3.
    EXPECT_EQ(getProfilesColumns(616, 300, 16), 2);
}

// Puts the slow frames first, each just over a sixtieth of a second; slow must not exceed
// kWindowSize.
std::vector<std::chrono::microseconds> window(int slow) {
    std::vector<std::chrono::microseconds> frames(FrameLoadWatch::kWindowSize, 10000us);
    for (int i = 0; i < slow; ++i)
        frames[size_t(i)] = 16668us;
    return frames;
}

TEST(FrameLoadWatch, TwoOverloadedWindowsInARow) {
    FrameLoadWatch watch;
    EXPECT_FALSE(watch.overloadedAfter(window(64)));
    auto second = window(64);
    // A window may arrive in pieces: 89 frames leave it open, and the last one completes it.
    EXPECT_FALSE(watch.overloadedAfter(std::span(second).first(89)));
    EXPECT_TRUE(watch.overloadedAfter(std::span(second).last(1))) << "the call completing the second window";

    // The answer above cleared the run, so this window counts as a first one again.
    EXPECT_FALSE(watch.overloadedAfter(window(64)));
    EXPECT_FALSE(watch.overloadedAfter(window(63))) << "63 slow frames is not overloaded and resets the run";
    EXPECT_FALSE(watch.overloadedAfter(window(64)));
    EXPECT_TRUE(watch.overloadedAfter(window(64)));
}

TEST(FrameLoadWatch, StopsCountingAtTheMomentItAnswers) {
    FrameLoadWatch watch;
    std::vector<std::chrono::microseconds> frames;
    for (int w = 0; w < 3; ++w) {
        auto win = window(90);
        frames.insert(frames.end(), win.begin(), win.end());
    }
    EXPECT_TRUE(watch.overloadedAfter(frames));
    // The third window was not counted: one more overloaded window is not enough.
    EXPECT_FALSE(watch.overloadedAfter(window(90)));
    // Without the reset, the window just counted would make the next one answer true.
    watch.reset();
    EXPECT_FALSE(watch.overloadedAfter(window(90)));
    EXPECT_TRUE(watch.overloadedAfter(window(90)));
}

} // namespace
