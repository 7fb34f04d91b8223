// The navigator's stack: results delivered once (also when the navigator
// goes), the desktop route reopened after a drop, the entrance a frame
// late, the shared-axis hand-over sampled on the test clock.
#include "navigation_scene.h"
#include "tests/support/view/accessibility.h"
#include "veltrin/kit/scopes.h"
#include "veltrin/navigation/page_transition.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::navigation;
using veltrin::test::NavigationScene;

namespace {

// The page declares a `route` property because the navigator hands the Route to the content
// through it. The QML push test below reads that property back. The red fill is what the pixel
// test looks for.
const QByteArray kPage = R"(
property Component page: Component { Rectangle { objectName: "page"; color: "red"; property var route } }
)";

// Counts deliveries of one result.
struct Deliveries {
    int count = 0;
    QVariant last;
    // The lambda captures `this`, so a Deliveries must stay where it was built and outlive each
    // emission it may hear. Using the result as context object ends the connection when the result
    // is destroyed. It must be built before the pop, since the signal is not repeated for late
    // listeners.
    explicit Deliveries(RouteResult *result) {
        QObject::connect(result, &RouteResult::finished, result, [this](const QVariant &v) {
            ++count;
            last = v;
        });
    }
};

} // namespace

// The first page counts as depth 1, so a push gives 2. The count is read right after pop() with no
// frame in between, which requires delivery to happen inside the call and not at the end of the
// exit animation.
TEST(Navigator, PopDeliversTheResultOnceOnBothLayouts) {
    for (const bool mobile : {true, false}) {
        NavigationScene scene(mobile, kPage);
        ASSERT_TRUE(scene.navigator);
        RouteResult *result = scene.push("page");
        ASSERT_TRUE(result);
        Deliveries got(result);
        scene.at(1);
        EXPECT_EQ(scene.navigator->depth(), 2);
        EXPECT_TRUE(veltrin::test::everyControlNamedIn(scene.harness.window()->contentItem()));
        EXPECT_TRUE(scene.navigator->pop(QStringLiteral("done")));
        EXPECT_EQ(got.count, 1) << mobile;
        EXPECT_EQ(got.last.toString(), "done");
        // One more second lets the popped route finish leaving before the list of routes is
        // checked. Only the first page may remain then.
        scene.at(2);
        EXPECT_EQ(scene.navigator->depth(), 1);
        EXPECT_EQ(scene.navigator->routes().size(), 1);
        // The first page never pops; nothing is delivered again.
        EXPECT_FALSE(scene.navigator->pop(QStringLiteral("again")));
        scene.at(3);
        EXPECT_EQ(got.count, 1);
    }
}

// A caller waiting for a result must not hang when the navigator is destroyed under it. The
// pending result is completed with an invalid QVariant, which is how a listener tells this from a
// real value.
TEST(Navigator, AwaitedResultsCompleteWhenTheNavigatorGoes) {
    for (const bool mobile : {true, false}) {
        NavigationScene scene(mobile, kPage);
        RouteResult *result = scene.push("page");
        QPointer<RouteResult> guard(result);
        int count = 0;
        bool undefinedValue = false;
        QObject::connect(result, &RouteResult::finished, [&](const QVariant &v) {
            ++count;
            undefinedValue = !v.isValid();
        });
        // The wait has to begin before the deletion, so that a pending waiter exists when the
        // result completes.
        auto task = result->wait();
        scene.at(1);
        // The signal arrives during the delete itself, so the count is already 1 on the next line.
        // The awaiting task is checked only after the event loop has run once. From here on
        // scene.navigator dangles and must not be used.
        delete scene.navigator;
        EXPECT_EQ(count, 1) << mobile;
        EXPECT_TRUE(undefinedValue);
        QCoreApplication::processEvents();
        EXPECT_TRUE(task.isReady());
    }
}

// removeRoute() drops a route without popping it. On desktop the page comes back and the caller
// keeps waiting on the same result; on mobile the drop is final and completes the result.
TEST(Navigator, DroppedDesktopRouteReopensAfterOneFrameAMobileOneDoesNot) {
    {
        NavigationScene scene(false, kPage);
        RouteResult *result = scene.push("page");
        Deliveries got(result);
        scene.at(1);
        Route *first = scene.navigator->current();
        scene.navigator->removeRoute(first);
        EXPECT_EQ(scene.navigator->depth(), 1);
        // Nothing may be delivered here: the result is still owed and moves on to the reopened
        // route. Delivering now would make the later pop a second delivery.
        EXPECT_EQ(got.count, 0);
        scene.frames(2);
        ASSERT_EQ(scene.navigator->depth(), 2);
        Route *again = scene.navigator->current();
        EXPECT_NE(again, nullptr);
        EXPECT_EQ(again->content()->objectName(), "page");
        EXPECT_TRUE(qobject_cast<CommonDesktopRoute *>(again));
        scene.at(2);
        // The value is popped from the reopened route, yet it reaches the result returned by the
        // original push.
        scene.navigator->pop(7);
        EXPECT_EQ(got.count, 1);
        EXPECT_EQ(got.last.toInt(), 7);
        scene.at(3);
        EXPECT_EQ(got.count, 1);
    }
    {
        NavigationScene scene(true, kPage);
        RouteResult *result = scene.push("page");
        Deliveries got(result);
        scene.at(1);
        scene.navigator->removeRoute(scene.navigator->current());
        // On mobile the result completes inside removeRoute() with an invalid value, and the three
        // frames that follow must not bring the page back.
        EXPECT_EQ(got.count, 1);
        EXPECT_FALSE(got.last.isValid());
        scene.frames(3);
        EXPECT_EQ(scene.navigator->depth(), 1);
    }
}

TEST(Navigator, TheEntranceStartsOneFrameLate) {
    NavigationScene scene(true, kPage);
    scene.push("page");
    Route *route = scene.navigator->current();
    // The frame that first lays the page out takes no animation time.
    scene.frames(3);
    // The clock has stood at 0 through these frames, so the entrance also counts from 0. Its value
    // is elapsed time over 0.45 s: 0.225 / 0.45 gives 0.5, and 0.45 completes it.
    EXPECT_EQ(route->animation()->value(), 0);
    scene.at(0.225);
    EXPECT_NEAR(route->animation()->value(), 0.5, 1e-9);
    scene.at(0.45);
    EXPECT_EQ(route->animation()->status(), RouteAnimation::Completed);
}

// Samples the push at fixed fractions of its 0.45 s and compares both hosts with the curves.
// Position follows the emphasized curve, while the animation value itself stays linear in time.
TEST(Navigator, SharedAxisPushMovesThePageBelowAQuarterAndHandsOverAtOneFifth) {
    NavigationScene scene(true, kPage);
    Route *home = scene.navigator->current();
    scene.push("page");
    Route *route = scene.navigator->current();
    scene.frames(3);
    const double width = 400;
    struct Sample {
        double t;
        bool arrivingShown;
    };
    // 0.19 and 0.21 lie on either side of the hand-over at 0.2, so a shifted threshold fails one
    // of them. Sample 0.1 sets the clock to 0.045 s.
    for (const Sample s : {Sample{0.1, false}, Sample{0.19, false}, Sample{0.21, true}, Sample{0.5, true}}) {
        scene.at(s.t * 0.45);
        ASSERT_NEAR(route->animation()->value(), s.t, 1e-9);
        RouteHost *arriving = route->host();
        RouteHost *below = home->host();
        EXPECT_EQ(arriving->slide()->isVisible(), s.arrivingShown) << s.t;
        // The arriving page slides from a quarter of its width.
        EXPECT_NEAR(arriving->slide()->x(), 0.25 * width * (1 - curves::emphasized(s.t)), 1e-6);
        // The page below fades linearly to a third by one fifth, sliding out.
        EXPECT_NEAR(below->lastFrame().innerOpacity, shared_axis::fadeOut(s.t), 1e-9);
        // innerX is a fraction of the page width, whereas slide()->x() above is in pixels. A
        // quarter is therefore 0.25 here and 0.25 * 400 = 100 there. The minus sign means the page
        // below leaves to the left.
        EXPECT_NEAR(below->lastFrame().innerX, -0.25 * curves::emphasized(s.t), 1e-9);
        if (s.arrivingShown) {
            // An opaque page-coloured underlay hides the page below.
            EXPECT_FALSE(arriving->slide()->rects().empty());
        }
    }
    scene.at(0.45);
    EXPECT_NEAR(home->host()->lastFrame().innerX, -0.25, 1e-9);
    // Covered by a settled page: not drawn.
    EXPECT_FALSE(home->host()->isVisible());
    // Once settled, the route sits at its resting place and has given up its underlay rectangles,
    // which were needed only while the page below could show through.
    EXPECT_EQ(route->host()->lastFrame().outerX, 0);
    EXPECT_TRUE(route->host()->rects().empty());
}

// sharedAxisFrame() computes a frame from its inputs alone, so these cases need no scene or clock.
// Each one sets only the inputs it is about and leaves the others at their defaults.
TEST(Navigator, SharedAxisFrameAtRestAndWhilePopping) {
    TransitionInputs rest;
    rest.animation = {1, RouteAnimation::Completed};
    const TransitionFrame still = sharedAxisFrame(rest);
    EXPECT_EQ(still.outerX, 0);
    EXPECT_EQ(still.outerOpacity, 1);
    EXPECT_EQ(still.innerOpacity, 1);
    EXPECT_EQ(still.fillBehind, 0);
    EXPECT_FALSE(still.secondaryBox);

    TransitionInputs popping;
    // In reverse the value runs from 1 down to 0, so 0.9 means a tenth of the way out. The fade
    // takes 0.3 of the run: at 0.9 the opacity is 1 - 0.1 / 0.3, about 0.67, and at 0.7 it reaches
    // 0. The page stops taking input while it leaves.
    popping.animation = {0.9, RouteAnimation::Reverse};
    const TransitionFrame out = sharedAxisFrame(popping);
    EXPECT_FALSE(out.takesInput);
    EXPECT_NEAR(out.outerOpacity, 1 - 0.1 / 0.3, 1e-9);
    popping.animation = {0.7, RouteAnimation::Reverse};
    EXPECT_EQ(sharedAxisFrame(popping).outerOpacity, 0);

    // Covered completely: the page is not drawn.
    TransitionInputs covered = rest;
    covered.secondary = {1, RouteAnimation::Completed};
    EXPECT_EQ(sharedAxisFrame(covered).innerOpacity, 0);

    // Over a route that is still coming in: the fill behind is full at 0.3.
    TransitionInputs over;
    over.animation = {0.3, RouteAnimation::Forward};
    EXPECT_NEAR(sharedAxisFrame(over).fillBehind, 1, 1e-9);
    // With a settled page route below no fill is wanted, so the same moment that gave 1 now gives
    // 0.
    over.belowSettled = true;
    EXPECT_EQ(sharedAxisFrame(over).fillBehind, 0);
}

// belowSettled is read straight after each push, without a frame, so it must be decided at push
// time. It needs both a page route of the same kind below and a finished entrance there.
TEST(Navigator, OverPageBelowOnlyOverASettledCommonRoute) {
    NavigationScene scene(true, kPage);
    scene.push("page");
    auto *first = qobject_cast<CommonRoute *>(scene.navigator->current());
    ASSERT_TRUE(first);
    // Over the first page (not a page route of the same class).
    EXPECT_FALSE(first->sharedAxis()->belowSettled);
    scene.frames(3);
    // The frames above start the first entrance at time 0; only then does moving the clock to 1
    // carry it past its end. Without both steps the second push would land on a moving route.
    scene.at(1);
    scene.push("page");
    auto *second = qobject_cast<CommonRoute *>(scene.navigator->current());
    EXPECT_TRUE(second->sharedAxis()->belowSettled);
    // Pushed over a route still coming in: no.
    scene.push("page");
    auto *third = qobject_cast<CommonRoute *>(scene.navigator->current());
    EXPECT_FALSE(third->sharedAxis()->belowSettled);
}

TEST(Navigator, DesktopPushFadesInOver200Ms) {
    NavigationScene scene(false, kPage);
    scene.push("page");
    Route *route = scene.navigator->current();
    scene.frames(3);
    // Half of the 0.2 s gives opacity 0.5, so the fade is linear. The x position stays 0 because
    // the desktop push does not slide.
    scene.at(0.1);
    EXPECT_NEAR(route->host()->slide()->opacity(), 0.5, 1e-6);
    EXPECT_EQ(route->host()->slide()->x(), 0);
    scene.at(0.2);
    EXPECT_NEAR(route->host()->slide()->opacity(), 1, 1e-6);
}

TEST(Navigator, ARouteOnAnInactivePageWaitsUntilThePageIsShown) {
    NavigationScene scene(true, kPage);
    auto *activity = qobject_cast<kit::PageActivityScope *>(
        qmlAttachedPropertiesObject<kit::PageActivityScope>(scene.navigator, true));
    activity->setActive(false);
    scene.push("page");
    Route *route = scene.navigator->current();
    scene.frames(3);
    scene.at(1);
    // At time 1 a running entrance would long be complete, so a value of 0 shows that it has not
    // started.
    EXPECT_EQ(route->animation()->value(), 0);
    activity->resetActive();
    // These frames pass at time 1 and let the entrance begin there. At 1.225 it has run 0.225 of
    // 0.45 s, hence 0.5; time spent inactive is not counted.
    scene.frames(2);
    scene.at(1.225);
    EXPECT_NEAR(route->animation()->value(), 0.5, 1e-9);
}

TEST(Navigator, TheHandOverIsDrawnWithPageColouredCovers) {
    NavigationScene scene(true, kPage);
    if (scene.harness.softwareRendering()) {
        GTEST_SKIP() << "needs a display (the software scene graph draws no geometry)";
    }
    Route *home = scene.navigator->current();
    scene.push("page");
    Route *route = scene.navigator->current();
    scene.frames(3);
    // Before one fifth: the page below (gray, fading) under the fill that
    // rises behind the arriving page.
    scene.at(0.1 * 0.45);
    const TransitionFrame below = home->host()->lastFrame();
    const TransitionFrame arriving = route->host()->lastFrame();
    QImage image = scene.harness.grab();
    // Blends in drawing order: the gray page (128) fades over white (255), then the white fill
    // covers the mix. With both factors at 0.5, for example, 128 becomes 191.5 and then 223.25.
    // The clock stands still, so these frame values match the grabbed picture.
    const double gray = 128 * below.innerOpacity + 255 * (1 - below.innerOpacity);
    const double early = gray * (1 - arriving.fillBehind) + 255 * arriving.fillBehind;
    const QColor atEarly = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_NEAR(atEarly.red(), early, 3);
    EXPECT_NEAR(atEarly.green(), early, 3);
    // After it: the arriving page (red) over its white underlay, veiled.
    scene.at(0.3 * 0.45);
    const double v = route->host()->lastFrame().outerOpacity;
    ASSERT_GT(v, 0);
    ASSERT_LT(v, 1);
    image = scene.harness.grab();
    // The arriving page is still shifted right by at most a quarter of the width, so a point at
    // seven eighths lies inside it. Red over white keeps the red channel at 255, while green and
    // blue show how much white comes through.
    const QColor atLate = image.pixelColor(image.width() * 7 / 8, image.height() / 2);
    EXPECT_NEAR(atLate.red(), 255, 3);
    EXPECT_NEAR(atLate.green(), 255 * (1 - v), 3);
    EXPECT_NEAR(atLate.blue(), 255 * (1 - v), 3);
}

// The nested navigator is only 200 by 100, but its popup must cover the whole 400 by 300 window.
// The host is therefore parented to the root navigator's overlay, while scopes and Navigator::of()
// still resolve through the nested one.
TEST(Navigator, PopupsOfANestedNavigatorStandInTheWindowsOverlay) {
    NavigationScene scene(
        false, R"(
property Component popup: Component { Item { objectName: "popup"; property int level: SurfaceScope.level } }
)",
        R"(Item { Item { objectName: "holder"; SurfaceScope.level: SurfaceScope.Card; width: 200; height: 100
    Navigator { objectName: "nested"; anchors.fill: parent
        initialPage: Component { Rectangle { color: "green" } } } } })");
    auto *nested = scene.root->findChild<Navigator *>("nested");
    ASSERT_TRUE(nested);
    auto *route = new Route(Route::Popup);
    route->setComponent(scene.component("popup"));
    nested->push(route);
    scene.frames(2);
    EXPECT_EQ(route->host()->parentItem(), scene.navigator->overlay());
    EXPECT_EQ(route->host()->size(), QSizeF(400, 300));
    // Scopes inside read where the popup was pushed.
    EXPECT_EQ(route->content()->property("level").toInt(), int(SurfaceScope::Card));
    EXPECT_EQ(Navigator::of(route->content()), nested);
}

TEST(Navigator, QmlPushesWithPropertiesAndHearsTheResult) {
    NavigationScene scene(true, R"(
id: root
property var got
property int count: 0
property Component page: Component { Rectangle { property string title; property var route } }
function openPage(from) {
    const result = BaseNavigator.push(from, page, { "title": "Rules" })
    result.finished.connect(function(value) { root.got = value; root.count++ })
}
)");
    // Passing the current page's content as `from` lets the push find its navigator from an item.
    // The script connects to the result in the same call, before anything can pop the page.
    QMetaObject::invokeMethod(scene.root, "openPage",
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(scene.navigator->current()->content())));
    Route *route = scene.navigator->current();
    ASSERT_EQ(scene.navigator->depth(), 2);
    EXPECT_EQ(route->content()->property("title").toString(), "Rules");
    EXPECT_EQ(route->content()->property("route").value<QObject *>(), route);
    scene.at(1);
    scene.navigator->pop(QStringLiteral("picked"));
    EXPECT_EQ(scene.root->property("got").toString(), "picked");
    EXPECT_EQ(scene.root->property("count").toInt(), 1);
}
