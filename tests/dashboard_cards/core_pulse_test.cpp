// The core status button's hold and the pulse on the clock's test time.
#include "tests/support/view/clock_scene.h"
#include "veltrin/views/dashboard/core_pulse.h"
#include "veltrin/views/dashboard/core_status.h"

#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Drives status and pulse items built from inline QML, with scene.at(seconds) setting the
// animation time, so a test reads an exact moment of a hold, a morph or a beat without waiting for
// it. Most tests change a status, move the clock and read the item back; the geometry test calls
// the wave functions directly and needs no scene. Times are absolute within one test, so a status
// change counts from the last at() before it. The imported plugins register the QML modules when
// these are linked statically.
Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_BindPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_OverlaysPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScaffoldPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_DashboardPlugin)

namespace veltrin::views {
namespace {

using test::ClockScene;

TEST(CoreStatusState, HoldsConnectingOnTheClock) {
    ClockScene scene(QSize(80, 40), R"(
        import QtQuick
        import Veltrin.Views.Dashboard
        Item { CoreStatusState { objectName: "state"; status: "disconnected" } })");
    auto *state = scene.item<CoreStatusState>("state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->labelKey(), QStringLiteral("disconnected"));
    EXPECT_EQ(state->pressPrompt(), QStringLiteral("restartCoreTip"));
    scene.at(1.0);
    state->setStatus(QStringLiteral("connecting"));
    // An empty prompt means that the button offers no press in this state.
    EXPECT_EQ(state->pressPrompt(), QString());
    scene.at(1.2);
    state->setStatus(QStringLiteral("connected"));
    // Connecting began at 1.0 and connected arrived at 1.2. The old status still stands at 1.55
    // and has given way at 1.61, so the hold ends 0.55 to 0.61 s after connecting began.
    scene.at(1.55);
    EXPECT_EQ(state->shown(), QStringLiteral("connecting"));
    EXPECT_EQ(state->labelKey(), QStringLiteral("connecting"));
    EXPECT_FALSE(state->compact());
    EXPECT_EQ(state->pressPrompt(), QString()) << "no press while the hold stands";
    scene.at(1.61);
    EXPECT_EQ(state->shown(), QStringLiteral("connected"));
    EXPECT_TRUE(state->compact());
    EXPECT_EQ(state->pressPrompt(), QStringLiteral("forceRestartCoreTip"));
}

TEST(CorePulse, WaveGeometry) {
    const PulseWave connected = pulseWaveOf(CoreStatusView::connected, Qt::yellow, Qt::red);
    const PulseWave flat = pulseWaveOf(CoreStatusView::disconnected, Qt::yellow, Qt::red);
    EXPECT_NEAR(connected.color.alphaF(), 0.5, 1e-3);
    // The sum takes the straight segments one by one, each as the hypotenuse of its x and y steps;
    // the first is level and 3.5 long.
    EXPECT_NEAR(waveLengthTo(flat), 3.5 + std::hypot(1.6, 2.6) + std::hypot(1.6, 5.0) + std::hypot(1.4, 2.4), 1e-9);
    const PulseWave half = lerpWave(connected, flat, 0.5);
    // Halfway between two waves each coordinate is the plain mean, here (8.4, 7.95).
    EXPECT_EQ(half.points[2], QPointF((9.2 + 7.6) / 2, (6.5 + 9.4) / 2));
    // The highlight enters at the start and leaves at the end, 9 units long.
    const double length = waveLength(connected);
    EXPECT_FALSE(pulseHighlight(0, length));
    EXPECT_FALSE(pulseHighlight(1, length));
    const auto entering = pulseHighlight(0.01, length);
    ASSERT_TRUE(entering);
    // Just after the start the tail of the highlight would still lie before the wave, so the range
    // is cut off at 0 and is shorter than 9.
    EXPECT_EQ(entering->first, 0);
    const auto middle = pulseHighlight(0.5, length);
    EXPECT_NEAR(middle->second - middle->first, 9, 1e-9);
    // The cut at 3.5 falls exactly on the second point of the wave, so the piece is that first
    // segment alone, with no extra point.
    const QList<QPointF> piece = wavePiece(flat, 0, 3.5);
    ASSERT_EQ(piece.size(), 2);
    EXPECT_EQ(piece.back(), QPointF(6, 12));
}

TEST(CorePulse, AChangeInTheMiddleOfAMorphStartsFromTheWaveOnScreen) {
    ClockScene scene(QSize(48, 48), R"(
        import QtQuick
        import Veltrin.Views.Dashboard
        Item { CorePulse { objectName: "pulse"; width: 48; height: 48; status: "disconnected" } })");
    auto *pulse = scene.item<CorePulse>("pulse");
    ASSERT_TRUE(pulse);
    EXPECT_EQ(pulse->morph(), 1);
    scene.at(1.0);
    pulse->setStatus(QStringLiteral("connecting"));
    // 0.18 s is half of the 0.36 s morph, which gives 0.5.
    scene.at(1.18);
    EXPECT_NEAR(pulse->morph(), 0.5, 1e-6);
    // The wave is copied before the status changes, so that the loop below can compare it point by
    // point with the wave the new morph starts from.
    const PulseWave before = pulse->shownWave();
    pulse->setStatus(QStringLiteral("connected"));
    const PulseWave after = pulse->shownWave();
    for (size_t i = 0; i < before.points.size(); ++i)
        EXPECT_EQ(after.points[i], before.points[i]) << "no jump at point " << i;
    scene.at(1.18 + 0.36);
    EXPECT_EQ(pulse->morph(), 1);
    // Connected: one 1.1 s beat, then still until the next.
    EXPECT_GT(pulse->motion(), 0);
    // 1.2 s after the change the 1.1 s beat is over and the pulse is in its pause.
    scene.at(1.18 + 1.2);
    EXPECT_EQ(pulse->motion(), 0);
    pulse->setReducedMotion(true);
    pulse->setStatus(QStringLiteral("connecting"));
    scene.at(3.0);
    EXPECT_EQ(pulse->morph(), 1);
    EXPECT_EQ(pulse->motion(), 0);
}

// Out of sight (a kept page behind another) the beat stops and the pulse
// leaves the clock; shown again, it beats from the start.
TEST(CorePulse, AHiddenPulseRestsAndBeatsAgainWhenShown) {
    ClockScene scene(QSize(48, 48), R"(
        import QtQuick
        import Veltrin.Views.Dashboard
        Item { Item { objectName: "holder"; CorePulse { objectName: "pulse"; width: 48; height: 48; status: "connected" } } })");
    auto *pulse = scene.item<CorePulse>("pulse");
    ASSERT_TRUE(pulse);
    AnimationClock *clock = AnimationClock::of(scene.harness.window());
    scene.at(0.5);
    EXPECT_GT(pulse->motion(), 0);
    EXPECT_TRUE(clock->isTicking());
    // Hiding the parent is enough, and the clock stops at once, without another at() call.
    scene.item("holder")->setVisible(false);
    EXPECT_FALSE(clock->isTicking());
    EXPECT_EQ(pulse->motion(), 0);
    scene.item("holder")->setVisible(true);
    EXPECT_TRUE(clock->isTicking());
    scene.at(0.6);
    // Shown again at 0.5, the beat has run 0.1 s of its 1.1 s, about 0.091. A beat resumed from
    // where it stopped would read more.
    EXPECT_NEAR(pulse->motion(), 0.1 / 1.1, 1e-6);
}

} // namespace
} // namespace veltrin::views
