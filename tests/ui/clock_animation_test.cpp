// Qt's own animations on the animation clock: a QML Behavior's
// NumberAnimation moves exactly as far as the test advances the clock's
// time source, whatever the wall clock does meanwhile.
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/animation_clock.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;

TEST(ClockAnimationDriver, ABehaviorMovesExactlyAsTheClockAdvances) {
    ASSERT_TRUE(ClockAnimationDriver::install());
    test::ViewHarness harness(QSize(200, 40));
    QQuickItem *root = harness.load(R"(
import QtQuick
Item {
    Rectangle {
        objectName: "box"; width: 10; height: 10
        Behavior on x { NumberAnimation { duration: 200 } }
    }
}
)");
    ASSERT_TRUE(root);
    auto *box = root->findChild<QQuickItem *>(QStringLiteral("box"));
    AnimationClock *clock = AnimationClock::of(harness.window());
    double now = 1000;
    clock->setTimeSourceForTesting([&now] { return now; });
    // Renders frames at clock time `t` until one has been drawn.
    const auto frameAt = [&](double t) {
        now = t;
        const int before = clock->frameCount();
        return harness.waitFor([&] { return clock->frameCount() > before + 1; });
    };
    ASSERT_TRUE(frameAt(1000));

    struct Step {
        double at;
        double x;
    };
    // Two runs: the second starts after the first has stopped the driver,
    // with wall time passing between them.
    const Step runs[2][4] = {
        {{1000, 0}, {1000.1, 50}, {1000.15, 75}, {1000.2, 100}},
        {{1003, 100}, {1003.05, 75}, {1003.1, 50}, {1003.25, 0}},
    };
    const double targets[2] = {100, 0};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(frameAt(runs[run][0].at));
        // Through the property system, as a binding writes (the Behavior
        // intercepts there).
        box->setProperty("x", targets[run]);
        // The animation starts on the event loop; the clock stands still.
        QTest::qWait(80);
        for (const Step &step : runs[run]) {
            ASSERT_TRUE(frameAt(step.at));
            EXPECT_DOUBLE_EQ(box->x(), step.x) << "at " << step.at;
        }
        QTest::qWait(80);
        EXPECT_DOUBLE_EQ(box->x(), targets[run]) << "no wall-clock motion after the end";
    }
}
