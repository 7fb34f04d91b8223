// The elastic press on the window's clock (the test's time source): the
// spring rule, the rubber band and the press matrix as values; a mouse or
// touch press swelling a control by its `grow` px, a drag leaning it with
// resistance, the release springing back, edge pull, hover regions, and
// the press published to followers and to paintBoundsOf.
#include "tests/support/view/clock_scene.h"
#include "veltrin/glass/liquid_glass.h"
#include "veltrin/kit/elastic_press.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::kit;

namespace {

struct PressScene : test::ClockScene {
    explicit PressScene(const char *qml)
        : ClockScene(QSize(400, 200), QByteArray("import QtQuick\nimport Veltrin.Kit\n") + qml) {}
};

const char *kButton = R"(
Item {
    ElasticPress {
        objectName: "press"
        x: 100; y: 80; width: 200; height: 40
        Rectangle { objectName: "face"; anchors.fill: parent; color: "steelblue" }
    }
}
)";

} // namespace

TEST(ElasticPress, SpringRuleRubberBandAndPressMatrix) {
    // The one duration/bounce rule.
    const SpringDescription standard = SpringDescription::withDurationAndBounce(0.275, 0);
    EXPECT_NEAR(standard.stiffness, 522.03, 0.01);
    EXPECT_NEAR(standard.damping, 45.70, 0.01);
    const SpringDescription settle = SpringDescription::withDurationAndBounce(0.5, 0.32);
    EXPECT_NEAR(settle.stiffness, 157.91, 0.01);
    EXPECT_NEAR(settle.damping, 17.09, 0.01);
    EXPECT_NEAR(springs::track.stiffness, 2741.56, 0.01);
    EXPECT_NEAR(springs::track.damping, 104.72, 0.01);
    EXPECT_NEAR(SpringDescription::withDurationAndBounce(0.26, 0.18).damping, 39.63, 0.01);
    EXPECT_NEAR(SpringDescription::withDurationAndBounce(0.4, -0.5).dampingRatio(), 2.0, 1e-12);

    // Rubber band: 0 at 0, slope 0.55 near 0, odd, never the limit.
    EXPECT_EQ(rubberBand(0, 10), 0);
    EXPECT_NEAR(rubberBand(0.001, 10) / 0.001, 0.55, 1e-3);
    EXPECT_EQ(rubberBand(-7, 10), -rubberBand(7, 10));
    EXPECT_LT(rubberBand(1e6, 10), 10);
    EXPECT_GT(rubberBand(1e6, 10), 9.99);

    // Full lift, grow 16: 100 x 40 grows by 16 % (16 px on 100); 40 x 40
    // is capped at a quarter; a pull stretches by half of it over the side
    // and moves by it.
    const QMatrix4x4 wide = pressMatrix(QRectF(0, 0, 100, 40), 1, {}, 16);
    EXPECT_NEAR(wide(0, 0), 1.16, 1e-6);
    EXPECT_NEAR(wide(1, 1), 1.16, 1e-6);
    EXPECT_NEAR(wide.map(QPointF(50, 20)).x(), 50, 1e-4);
    const QMatrix4x4 square = pressMatrix(QRectF(0, 0, 40, 40), 1, {}, 16);
    EXPECT_NEAR(square(0, 0), 1.25, 1e-6);
    const QMatrix4x4 pulled = pressMatrix(QRectF(0, 0, 100, 40), 0, QPointF(10, 0), 16);
    EXPECT_NEAR(pulled(0, 0), 1.05, 1e-6);
    EXPECT_NEAR(pulled(1, 1), 1, 1e-6);
    EXPECT_NEAR(pulled.map(QPointF(50, 20)).x(), 60, 1e-4);
}

TEST(ElasticPress, MousePressSwellsDragLeansAndReleaseSpringsBack) {
    PressScene scene(kButton);
    ASSERT_TRUE(scene.root);
    auto *press = scene.item<ElasticPress>("press");
    auto *face = scene.item("face");
    // At rest: the plain bounds.
    EXPECT_EQ(ElasticPress::paintBoundsOf(face), QRectF(0, 0, 200, 40));

    int moves = 0;
    const auto unfollow = ElasticPress::followPresses(face, [&moves] { ++moves; });
    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_TRUE(press->pressed());
    scene.at(1.5);
    // Full swell: 16 px along the longest side, about the centre.
    EXPECT_NEAR(press->lift(), 1, 1e-3);
    const QRectF swollen = ElasticPress::paintBoundsOf(face);
    EXPECT_NEAR(swollen.width(), 216, 0.05);
    EXPECT_NEAR(swollen.height(), 40 * 1.08, 0.05);
    EXPECT_NEAR(swollen.center().x(), 100, 0.05);
    EXPECT_GT(moves, 0);

    // A drag 60 px right leans toward the pointer, held by the rubber band
    // (dimension 0.21875 x the shorter side).
    QTest::mouseMove(scene.harness.window(), QPoint(260, 100));
    scene.at(1.6);
    scene.at(2.0);
    const double limit = 0.21875 * 40;
    EXPECT_NEAR(press->pull().x(), rubberBand(60, limit), 1e-3);
    EXPECT_LT(press->pull().x(), limit);
    EXPECT_NEAR(press->pull().y(), 0, 1e-9);
    EXPECT_GT(ElasticPress::paintBoundsOf(face).center().x(), 100 + 5);

    // Released: everything back to rest, the transform gone.
    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, QPoint(260, 100));
    EXPECT_FALSE(press->pressed());
    scene.at(2.1);
    EXPECT_LT(press->lift(), 1);
    scene.at(4.0);
    EXPECT_EQ(press->lift(), 0);
    EXPECT_EQ(press->pull(), QPointF());
    EXPECT_EQ(ElasticPress::paintBoundsOf(face), QRectF(0, 0, 200, 40));

    // Unsubscribed: no more calls.
    unfollow();
    const int seen = moves;
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, QPoint(200, 100));
    scene.at(4.2);
    EXPECT_EQ(moves, seen);
}

TEST(ElasticPress, QuickTapStillSwellsAlmostFullyAndOthersAreIgnored) {
    PressScene scene(kButton);
    ASSERT_TRUE(scene.root);
    auto *press = scene.item<ElasticPress>("press");
    // A right button press does nothing.
    QTest::mousePress(scene.harness.window(), Qt::RightButton, {}, QPoint(200, 100));
    EXPECT_FALSE(press->pressed());
    QTest::mouseRelease(scene.harness.window(), Qt::RightButton, {}, QPoint(200, 100));

    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, QPoint(200, 100));
    double peak = 0;
    for (int i = 1; i <= 60; ++i) {
        scene.at(i / 60.0);
        peak = std::max(peak, press->press());
    }
    EXPECT_GE(peak, 0.975);
    scene.at(3);
    EXPECT_EQ(press->press(), 0);
}

TEST(ElasticPress, TouchPressSwellsAndLeansLikeTheMouse) {
    PressScene scene(kButton);
    ASSERT_TRUE(scene.root);
    auto *press = scene.item<ElasticPress>("press");
    QPointingDevice *touch = QTest::createTouchDevice();
    QTest::touchEvent(scene.harness.window(), touch).press(0, QPoint(150, 100));
    EXPECT_TRUE(press->pressed());
    // A second finger cannot take the press over.
    QTest::touchEvent(scene.harness.window(), touch).stationary(0).press(1, QPoint(280, 100));
    scene.at(1.5);
    EXPECT_NEAR(ElasticPress::paintBoundsOf(scene.item("face")).width(), 216, 0.05);
    QTest::touchEvent(scene.harness.window(), touch).move(0, QPoint(150, 70)).stationary(1);
    scene.at(1.6);
    scene.at(2.0);
    EXPECT_NEAR(press->pull().y(), rubberBand(-30, 0.21875 * 40), 1e-3);
    EXPECT_NEAR(press->pull().x(), 0, 1e-9);
    QTest::touchEvent(scene.harness.window(), touch).release(0, QPoint(150, 70)).stationary(1);
    QTest::touchEvent(scene.harness.window(), touch).release(1, QPoint(280, 100));
    EXPECT_FALSE(press->pressed());
    scene.at(4);
    EXPECT_EQ(press->lift(), 0);
    EXPECT_EQ(press->pull(), QPointF());
}

TEST(ElasticPress, EdgePullLeansOnlyBeyondTheSurface) {
    PressScene scene(R"(
Item {
    ElasticPress {
        objectName: "press"
        x: 100; y: 80; width: 200; height: 40
        pullFromEdges: true
        Rectangle { anchors.fill: parent; color: "steelblue" }
    }
}
)");
    ASSERT_TRUE(scene.root);
    auto *press = scene.item<ElasticPress>("press");
    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, QPoint(150, 100));
    QTest::mouseMove(scene.harness.window(), QPoint(280, 110));
    scene.at(0.5);
    EXPECT_EQ(press->pull(), QPointF());
    // 10 px beyond the right edge.
    QTest::mouseMove(scene.harness.window(), QPoint(310, 100));
    scene.at(1.0);
    EXPECT_NEAR(press->pull().x(), rubberBand(10, 0.21875 * 40), 1e-3);
    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, QPoint(310, 100));
}

TEST(ElasticPress, HoverRegionsSwellByFourTenthsAndCount) {
    PressScene scene(R"(
Item {
    ElasticPress {
        objectName: "press"
        x: 100; y: 80; width: 200; height: 40
        ElasticHover { objectName: "outer"; anchors.fill: parent
            ElasticHover { objectName: "inner"; anchors.fill: parent } }
    }
}
)");
    ASSERT_TRUE(scene.root);
    auto *press = scene.item<ElasticPress>("press");
    press->hover(true);
    press->hover(true);
    press->hover(false);
    scene.at(2);
    // One region still hovers: 0.4 of the swell.
    EXPECT_NEAR(press->lift(), 0.4, 1e-3);
    EXPECT_EQ(press->press(), 0);
    press->hover(false);
    press->hover(false); // never below zero
    scene.at(4);
    EXPECT_EQ(press->lift(), 0);
    // Disabled: counts, but no swell.
    press->setPressEnabled(false);
    press->hover(true);
    scene.at(6);
    EXPECT_EQ(press->lift(), 0);
    press->setPressEnabled(true);
    scene.at(8);
    EXPECT_NEAR(press->lift(), 0.4, 1e-3);
    // A hover region going away takes its hover with it.
    press->hover(false);
    QTest::mouseMove(scene.harness.window(), QPoint(200, 100));
    scene.at(10);
    delete scene.item("inner");
    delete scene.item("outer");
    scene.at(12);
    EXPECT_EQ(press->lift(), 0);
}

TEST(ElasticPress, ControlsInsideKeepTheirClicks) {
    PressScene scene(R"(
Item {
    property int clicks: 0
    ElasticPress {
        objectName: "press"
        x: 100; y: 80; width: 200; height: 40
        MouseArea { anchors.fill: parent; onClicked: clicks++ }
    }
}
)");
    ASSERT_TRUE(scene.root);
    auto *press = scene.item<ElasticPress>("press");
    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, QPoint(200, 100));
    // The press is watched on its way to the control, not taken.
    EXPECT_TRUE(press->pressed());
    scene.at(1.5);
    EXPECT_NEAR(press->lift(), 1, 1e-3);
    QTest::mouseMove(scene.harness.window(), QPoint(210, 100));
    scene.at(1.7);
    EXPECT_GT(press->pull().x(), 0);
    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, QPoint(210, 100));
    EXPECT_FALSE(press->pressed());
    EXPECT_EQ(scene.root->property("clicks").toInt(), 1);
    scene.at(4);
    EXPECT_EQ(press->lift(), 0);
}

TEST(ElasticPress, ACancelSpringsBackLikeARelease) {
    PressScene scene(kButton);
    ASSERT_TRUE(scene.root);
    auto *press = scene.item<ElasticPress>("press");
    QPointingDevice *touch = QTest::createTouchDevice();
    QTest::touchEvent(scene.harness.window(), touch).press(0, QPoint(150, 100));
    // Qt Quick delivers touch moves with the next frame.
    scene.at(0.1);
    QTest::touchEvent(scene.harness.window(), touch).move(0, QPoint(190, 100));
    scene.at(0.2);
    scene.at(1.5);
    EXPECT_GT(press->pull().x(), 0);
    QTouchEvent cancel(QEvent::TouchCancel, touch);
    QCoreApplication::sendEvent(scene.harness.window(), &cancel);
    EXPECT_FALSE(press->pressed());
    scene.at(4);
    EXPECT_EQ(press->lift(), 0);
    EXPECT_EQ(press->pull(), QPointF());
}

// A glass pane inside a pressed control swells with it: the press deforms
// the control at paint time (a transform no item property reports), and the
// glass host follows it into the pane's layer.
TEST(ElasticPress, AGlassPaneInsideSwellsWithThePress) {
    PressScene scene(R"(
import Veltrin.Glass
LiquidGlassHost {
    width: 400; height: 200
    Rectangle { anchors.fill: parent; color: "#d0d8e0" }
    ElasticPress {
        objectName: "press"
        x: 100; y: 80; width: 200; height: 40
        LiquidGlass { objectName: "pane"; anchors.fill: parent; blur: 2 }
    }
}
)");
    ASSERT_TRUE(scene.root);
    if (scene.harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph: panes are not served";
    }
    auto *pane = scene.item<veltrin::glass::LiquidGlass>("pane");
    ASSERT_TRUE(scene.harness.waitFor([&] { return pane->served() && pane->layer(); }));
    const auto drawn = [&] {
        QQuickItem *layer = pane->layer();
        return layer->mapRectToItem(scene.root, QRectF(0, 0, layer->width(), layer->height()));
    };
    scene.at(0.5);
    EXPECT_NEAR(drawn().width(), 200, 0.05);

    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, QPoint(200, 100));
    scene.at(1.5);
    EXPECT_NEAR(drawn().width(), 216, 0.1);
    EXPECT_NEAR(drawn().center().x(), 200, 0.1);

    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, QPoint(200, 100));
    scene.at(3.0);
    EXPECT_NEAR(drawn().width(), 200, 0.05);
}
