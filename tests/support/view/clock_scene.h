#pragma once

// A view window whose animation clock runs on the test's time (`now`), with
// a theme installed: motion is sampled at exact moments however loaded the
// machine is.

#include "tests/support/view/view_harness.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {

struct ClockScene {
    Theme theme{nullptr};
    ViewHarness harness;
    double now = 0;
    QQuickItem *root = nullptr;

    // `qml` is the whole document, imports included; the window is shown.
    ClockScene(QSize size, const QByteArray &qml) : harness(size) {
        Theme::install(&theme);
        AnimationClock::of(harness.window())->setTimeSourceForTesting([this] { return now; });
        root = harness.load(qml);
        harness.window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
        at(0);
    }
    ~ClockScene() { Theme::install(nullptr); }
    ClockScene(const ClockScene &) = delete;
    ClockScene &operator=(const ClockScene &) = delete;

    // Moves the clock to `seconds` and lets two frames pass.
    void at(double seconds) {
        now = seconds;
        AnimationClock *clock = AnimationClock::of(harness.window());
        const int frames = clock->frameCount();
        harness.window()->update();
        harness.waitFor([&] { return clock->frameCount() > frames + 1; });
    }
    // Runs the clock on in 1/60 s steps up to `seconds`.
    void runTo(double seconds) {
        while (now < seconds - 1e-9) {
            at(std::min(seconds, now + 1.0 / 60));
        }
    }
    template <typename T = QQuickItem> T *item(const char *name) const {
        return root->findChild<T *>(QString::fromLatin1(name));
    }
};

} // namespace veltrin::test
