// The rising hold: disabled it is exactly its child (sized as the child,
// the child's taps reach it, no cue); enabled, a hold let go early cues
// twice and fires nothing, a completed one pulses and fires once and a
// later release is silent; disabling or removing it mid-hold fires
// nothing. The long press itself through real mouse events.
#include "tests/support/view/view_harness.h"
#include "veltrin/kit/rising_hold.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::kit;

namespace {

constexpr const char *kQml = R"(
import QtQuick
import Veltrin.Kit
Item {
    width: 200; height: 120
    property int taps: 0
    RisingHold {
        objectName: "hold"
        duration: 560
        Rectangle {
            implicitWidth: 80; implicitHeight: 40; color: "#336699"
            TapHandler { onTapped: taps++ }
        }
    }
}
)";

} // namespace

TEST(RisingHold, DisabledIsExactlyItsChild) {
    test::ViewHarness harness(QSize(200, 120));
    QQuickItem *root = harness.load(kQml);
    ASSERT_TRUE(root);
    auto *hold = root->findChild<RisingHold *>(QStringLiteral("hold"));
    ASSERT_TRUE(hold);
    ASSERT_TRUE(harness.waitFor([&] { return hold->width() == 80; }));
    EXPECT_EQ(hold->height(), 40);
    QSignalSpy cues(hold, &RisingHold::cue);
    QSignalSpy held(hold, &RisingHold::held);
    QTest::mousePress(harness.window(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(harness.window(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(harness.waitFor([&] { return root->property("taps").toInt() == 1; }));
    EXPECT_EQ(cues.size(), 0);
    EXPECT_EQ(held.size(), 0);
    EXPECT_FALSE(hold->holding());
}

TEST(RisingHold, StepsOfAnEnabledHold) {
    RisingHold hold;
    hold.setHoldEnabled(true);
    hold.setDuration(5000);
    EXPECT_EQ(hold.rise(), 4500);
    QSignalSpy cues(&hold, &RisingHold::cue);
    QSignalSpy pulses(&hold, &RisingHold::pulse);
    QSignalSpy held(&hold, &RisingHold::held);

    struct Case {
        const char *what;
        std::function<void()> end;
        int cues;
    };
    // Each ends a hold before it completes: no held, the release cue once.
    const Case cases[] = {
        {"let go early", [&] { hold.releaseHold(); }, 2},
        {"disabled while holding", [&] { hold.setHoldEnabled(false); }, 2},
        {"restarted, then let go",
         [&] {
             hold.startHold();
             hold.releaseHold();
         },
         3},
    };
    for (const Case &c : cases) {
        cues.clear();
        hold.setHoldEnabled(true);
        hold.startHold();
        EXPECT_TRUE(hold.holding()) << c.what;
        c.end();
        EXPECT_FALSE(hold.holding()) << c.what;
        EXPECT_EQ(cues.size(), c.cues) << c.what;
        EXPECT_EQ(held.size(), 0) << c.what;
    }
    // A release with no hold running does nothing.
    cues.clear();
    hold.releaseHold();
    EXPECT_EQ(cues.size(), 0);

    // A hold that completes: pulse and held once; lifting afterwards is silent.
    hold.setHoldEnabled(true);
    hold.setDuration(RisingHold::kLongPressMs + 10);
    hold.startHold();
    ASSERT_TRUE(held.wait(5000));
    EXPECT_EQ(held.size(), 1);
    EXPECT_EQ(pulses.size(), 1);
    cues.clear();
    hold.releaseHold();
    EXPECT_EQ(cues.size(), 0);

    // Removing the view mid-hold fires nothing.
    auto *gone = new RisingHold;
    QSignalSpy goneHeld(gone, &RisingHold::held);
    gone->setHoldEnabled(true);
    gone->startHold();
    delete gone;
    EXPECT_EQ(goneHeld.size(), 0);
}

TEST(RisingHold, ALongPressOnTheChildCompletesTheHold) {
    test::ViewHarness harness(QSize(200, 120));
    QQuickItem *root = harness.load(kQml);
    ASSERT_TRUE(root);
    auto *hold = root->findChild<RisingHold *>(QStringLiteral("hold"));
    hold->setHoldEnabled(true);
    QSignalSpy held(hold, &RisingHold::held);
    QSignalSpy holding(hold, &RisingHold::holdingChanged);
    ASSERT_TRUE(harness.waitFor([&] { return hold->width() == 80; }));
    QTest::mousePress(harness.window(), Qt::LeftButton, {}, QPoint(20, 20));
    // The press is watched, not taken: the child still has it.
    ASSERT_TRUE(harness.waitFor([&] { return held.size() == 1; }));
    EXPECT_EQ(holding.size(), 2); // started, then completed
    QTest::mouseRelease(harness.window(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(held.size(), 1);
}
