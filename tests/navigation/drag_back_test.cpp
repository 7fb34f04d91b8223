// Drag back, sampled on the test clock: a slow drag released short of half
// the width springs back, past it pops, a fling decides by its direction,
// both settle in 350 ms; the page below follows the finger linearly.
#include "navigation_scene.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::navigation;
using veltrin::test::NavigationScene;

namespace {

const QByteArray kDragPage = R"(
property Component page: Component { Rectangle { objectName: "page"; color: "red"
    MouseArea { objectName: "area"; anchors.fill: parent } } }
)";

struct Drag {
    double fraction; // of the width, in the back direction
    int milliseconds;
    bool pops;
};

} // namespace

TEST(DragBack, ReleasePopsOrSettlesIn350Ms) {
    const Drag drags[] = {
        {0.4, 800, false}, // slow, short of half: springs back
        {0.6, 800, true},  // slow, past half: pops
        {0.15, 50, true},  // a quick flick back pops after a short way
    };
    for (const Drag &drag : drags) {
        for (const bool mobile : {true, false}) {
            NavigationScene scene(mobile, kDragPage);
            Route *home = scene.navigator->current();
            RouteResult *result = scene.push("page");
            scene.frames(3);
            scene.at(1);
            Route *route = scene.navigator->current();
            ASSERT_EQ(route->animation()->status(), RouteAnimation::Completed);
            const double width = 400;
            const double startX = 100;
            const int steps = 10;
            ulong t = 1000;
            scene.mouse(QEvent::MouseButtonPress, QPointF(startX, 150), t);
            // Past the slop: the drag is claimed here and runs from here.
            t += 10;
            scene.mouse(QEvent::MouseMove, QPointF(startX + 20, 150), t);
            for (int i = 1; i <= steps; ++i) {
                t += ulong(drag.milliseconds / steps);
                scene.mouse(QEvent::MouseMove, QPointF(startX + 20 + drag.fraction * width * i / steps, 150), t);
            }
            ASSERT_TRUE(route->draggingBack()) << drag.fraction;
            EXPECT_TRUE(scene.navigator->userGestureInProgress());
            scene.frames(1);
            const double value = route->animation()->value();
            EXPECT_NEAR(value, 1 - drag.fraction, 0.01);
            // The page follows the finger by its full width.
            EXPECT_NEAR(route->host()->slide()->x(), (1 - value) * width, 1e-6);
            if (mobile) {
                // The page below follows linearly while the gesture runs.
                EXPECT_NEAR(home->host()->lastFrame().innerX, -0.25 * value, 1e-6);
                EXPECT_NEAR(home->host()->lastFrame().innerOpacity, 1 - value, 1e-6);
            }
            scene.mouse(QEvent::MouseButtonRelease, QPointF(startX + 20 + drag.fraction * width, 150), t + 1);
            const double released = scene.now;
            scene.at(released + 0.175);
            if (drag.pops) {
                EXPECT_LT(route->animation()->value(), value);
            } else {
                EXPECT_GT(route->animation()->value(), value);
            }
            scene.at(released + 0.35);
            if (drag.pops) {
                EXPECT_EQ(scene.navigator->depth(), 1) << drag.fraction << mobile;
                EXPECT_EQ(scene.navigator->routes().size(), 1);
                EXPECT_TRUE(result->done());
            } else {
                EXPECT_EQ(route->animation()->value(), 1) << drag.fraction << mobile;
                EXPECT_EQ(scene.navigator->depth(), 2);
                EXPECT_FALSE(route->draggingBack());
                EXPECT_EQ(route->host()->slide()->x(), 0);
            }
            EXPECT_FALSE(scene.navigator->userGestureInProgress());
        }
    }
}

TEST(DragBack, ForwardOrVerticalDragsAndTheFirstPageNeverStartOne) {
    NavigationScene scene(true, kDragPage);
    // The first page cannot be dragged back.
    scene.mouse(QEvent::MouseButtonPress, QPointF(100, 150), 10);
    scene.mouse(QEvent::MouseMove, QPointF(250, 150), 20);
    scene.mouse(QEvent::MouseButtonRelease, QPointF(250, 150), 30);
    EXPECT_FALSE(scene.navigator->userGestureInProgress());
    Route *route = scene.pushShown("page");
    const QPointF moves[] = {QPointF(-150, 0), QPointF(0, 120)};
    for (const QPointF move : moves) {
        scene.mouse(QEvent::MouseButtonPress, QPointF(200, 150), 100);
        for (int i = 1; i <= 5; ++i) {
            scene.mouse(QEvent::MouseMove, QPointF(200, 150) + move * i / 5, 100 + ulong(i) * 20);
        }
        EXPECT_FALSE(route->draggingBack());
        scene.mouse(QEvent::MouseButtonRelease, QPointF(200, 150) + move, 300);
        EXPECT_EQ(route->animation()->value(), 1);
    }
    // A quick flick forward after a long way back keeps the page.
    scene.mouse(QEvent::MouseButtonPress, QPointF(50, 150), 1000);
    for (int i = 1; i <= 11; ++i) {
        scene.mouse(QEvent::MouseMove, QPointF(50 + 30 * i, 150), 1000 + ulong(i) * 50);
    }
    for (int i = 1; i <= 3; ++i) {
        scene.mouse(QEvent::MouseMove, QPointF(380 - 25 * i, 150), 1550 + ulong(i) * 5);
    }
    ASSERT_LT(route->animation()->value(), 0.5);
    scene.mouse(QEvent::MouseButtonRelease, QPointF(305, 150), 1566);
    const double released = scene.now;
    scene.at(released + 0.35);
    EXPECT_EQ(scene.navigator->depth(), 2);
    EXPECT_EQ(route->animation()->value(), 1);
}

TEST(DragBack, ARouteGoneDuringADragClearsTheGestureAfterAFrame) {
    NavigationScene scene(true, kDragPage);
    Route *route = scene.pushShown("page");
    scene.mouse(QEvent::MouseButtonPress, QPointF(100, 150), 10);
    scene.mouse(QEvent::MouseMove, QPointF(140, 150), 20);
    scene.mouse(QEvent::MouseMove, QPointF(180, 150), 30);
    ASSERT_TRUE(route->draggingBack());
    scene.navigator->removeRoute(route);
    scene.frames(3);
    EXPECT_FALSE(scene.navigator->userGestureInProgress());
    scene.mouse(QEvent::MouseButtonRelease, QPointF(180, 150), 40);
    EXPECT_EQ(scene.navigator->depth(), 1);
}

TEST(DragBack, RightToLeftRunsLeftwards) {
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    {
        NavigationScene scene(true, kDragPage);
        Route *route = scene.pushShown("page");
        // Rightwards is forward there: no drag.
        scene.mouse(QEvent::MouseButtonPress, QPointF(200, 150), 10);
        scene.mouse(QEvent::MouseMove, QPointF(240, 150), 20);
        EXPECT_FALSE(route->draggingBack());
        scene.mouse(QEvent::MouseButtonRelease, QPointF(240, 150), 30);
        ulong t = 100;
        scene.mouse(QEvent::MouseButtonPress, QPointF(350, 150), t);
        for (int i = 1; i <= 10; ++i) {
            t += 80;
            scene.mouse(QEvent::MouseMove, QPointF(330 - 24 * i, 150), t);
        }
        ASSERT_TRUE(route->draggingBack());
        scene.frames(1);
        // Claimed at the first move: nine moves of 24 px follow.
        EXPECT_NEAR(route->animation()->value(), 1 - 9 * 24 / 400.0, 1e-9);
        EXPECT_NEAR(route->host()->slide()->x(), -9 * 24, 1e-6);
        scene.mouse(QEvent::MouseButtonRelease, QPointF(90, 150), t + 1);
        scene.at(scene.now + 0.35);
        EXPECT_EQ(scene.navigator->depth(), 1);
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}
