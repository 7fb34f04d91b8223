// The alert route: the dialog's value through the awaited task, none when
// dismissed at the barrier, the pop-in scale frozen while it closes.
#include "navigation_scene.h"
#include "veltrin/navigation/alert_route.h"
#include "veltrin/navigation/route_animation.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::navigation;
using veltrin::test::NavigationScene;

namespace {

// The bindings fall back to 1 while route is not set. Scale and opacity read separate route
// values, so closing can hold one and fade the other.
const QByteArray kDialog = R"(
property Component dialog: Component { Item { objectName: "dialogRoot"
    property var route
    MouseArea { anchors.fill: parent; onClicked: route.dismiss() }
    Rectangle { objectName: "card"; width: 200; height: 100; anchors.centerIn: parent; color: "white"
        scale: route ? route.scale : 1; opacity: route ? route.popIn : 1 } } }
)";

struct Outcome {
    bool done = false;
    QVariant value;
};

// QCoro starts a task at once and keeps the coroutine running after its Task object is dropped, so
// out has to stay alive until the await ends.
QCoro::Task<> awaitDialog(QQuickItem *context, QQmlComponent *dialog, bool dismissible, Outcome *out) {
    const QVariantMap none;
    QCoro::Task<QVariant> shown = floatingDialog(context, dialog, none, dismissible);
    const QVariant value = co_await shown;
    out->value = value;
    // Set last: whoever waits for done finds the value already stored.
    out->done = true;
}

AlertRoute *shownDialog(NavigationScene &scene, bool dismissible, Outcome *out) {
    // The call runs as far as the co_await before it returns, so the dialog is already the current
    // route on the next line.
    awaitDialog(scene.navigator->current()->content(), scene.component("dialog"), dismissible, out);
    auto *route = qobject_cast<AlertRoute *>(scene.navigator->current());
    scene.frames(2);
    // One second on the scene's clock is past the end of the pop-in.
    scene.at(scene.now + 1);
    return route;
}

TEST(AlertRoute, TheAwaitedTaskGetsThePoppedValue) {
    NavigationScene scene(false, kDialog);
    Outcome out;
    AlertRoute *route = shownDialog(scene, true, &out);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->kind(), Route::Popup);
    EXPECT_FALSE(out.done);
    scene.navigator->pop(QStringLiteral("ok"));
    scene.harness.waitFor([&] { return out.done; });
    EXPECT_EQ(out.value.toString(), QStringLiteral("ok"));
}

TEST(AlertRoute, BarrierDismissesWithNoneOnlyWhenDismissible) {
    for (const bool dismissible : {true, false}) {
        NavigationScene scene(false, kDialog);
        Outcome out;
        AlertRoute *route = shownDialog(scene, dismissible, &out);
        ASSERT_TRUE(route);
        // A click on the scrim, outside the card.
        scene.mouse(QEvent::MouseButtonPress, QPointF(10, 10), 1);
        scene.mouse(QEvent::MouseButtonRelease, QPointF(10, 10), 2);
        scene.frames(2);
        if (dismissible) {
            scene.harness.waitFor([&] { return out.done; });
            // An invalid QVariant tells a dismissal from a popped value.
            EXPECT_FALSE(out.value.isValid());
        } else {
            // There is no event to wait for here: after two frames the task must still be
            // suspended and the same route on top.
            EXPECT_FALSE(out.done);
            EXPECT_EQ(scene.navigator->current(), route);
        }
    }
}

TEST(AlertRoute, PopsInFromOnePointTwoAndClosesAtTheScaleItHad) {
    NavigationScene scene(false, kDialog);
    Outcome out;
    // Opened without shownDialog, which would run the clock past the pop-in. The scale is read
    // before the first frame, while it is still 1.2.
    awaitDialog(scene.navigator->current()->content(), scene.component("dialog"), true, &out);
    auto *route = qobject_cast<AlertRoute *>(scene.navigator->current());
    ASSERT_TRUE(route);
    EXPECT_DOUBLE_EQ(route->scale(), 1.2);
    scene.frames(2);
    // Part of the way in.
    scene.at(scene.now + 0.04);
    const double mid = route->scale();
    EXPECT_LT(mid, 1.2);
    EXPECT_GT(mid, 1.0);
    ASSERT_TRUE(scene.navigator->pop());
    // No clock time has passed since the pop, so a scale that jumped to another curve would show
    // here.
    EXPECT_DOUBLE_EQ(route->scale(), mid);
    const double shown = route->popIn();
    // Going back along the curve it came by: no jump.
    EXPECT_GT(shown, 0.2);
    // The reverse runs for the part it came in (40 ms here): a quarter of it.
    scene.at(scene.now + 0.01);
    // 10 ms into closing the scale is still held while popIn falls: the card fades out without
    // shrinking.
    EXPECT_DOUBLE_EQ(route->scale(), mid);
    EXPECT_LT(route->popIn(), shown);
    scene.harness.waitFor([&] { return out.done; });
}

} // namespace
