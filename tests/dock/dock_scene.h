#pragma once

// A window for the page navigations with the clock on the test's time and
// a theme installed.

#include "tests/support/view/view_harness.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QHashSeed>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {

struct DockScene {
    // Qt's own animations (the sidebar's) on the clock too: installed
    // before the process's first window.
    bool driverInstalled = ClockAnimationDriver::install() != nullptr;
    Theme theme{nullptr};
    ViewHarness harness;
    double now = 0;
    QQuickItem *root = nullptr;

    DockScene(QSize size, const QByteArray &qml) : harness(size) {
        // Text in the pictures is the same pixel for pixel only with a fixed
        // hash seed (the glyph atlas fills in hash order).
        QHashSeed::setDeterministicGlobalSeed();
        Theme::install(&theme);
        AnimationClock::of(harness.window())->setTimeSourceForTesting([this] { return now; });
        root = harness.load("import QtQuick\nimport Veltrin.Ui\nimport Veltrin.Widgets\nimport Veltrin.Glass\n"
                            "import Veltrin.Dock\n" +
                            qml);
        harness.window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
        at(0);
    }
    ~DockScene() { Theme::install(nullptr); }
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
