// Views hold their updates while their routes move: a page transition, a
// sheet that carries the page, a view outside any route.
#include "sheet_scene.h"
#include "veltrin/sheets/paged_sheet.h"
#include "veltrin/sheets/route_settling.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::sheets;
using veltrin::test::SheetScene;

namespace {

// These properties land in the scene's root Item, where component() looks them up by name.
const QByteArray kPages = R"(
property Component page: Component { Rectangle { objectName: "page"; color: "white" } }
property Component paged: Component { NestedPagedSheet { objectName: "nested"; page: inner } }
property Component inner: Component { Rectangle { objectName: "inner"; implicitHeight: 300; color: "white" } }
)";

} // namespace

TEST(RouteSettling, UpdatesWaitForTheTransitionAndOnlyTheLatestRuns) {
    SheetScene scene(kPages);
    navigation::BaseNavigator::pushFrom(scene.home(), scene.component("page"));
    // Frames render without advancing the scene's clock, so the transition is still at its start
    // for the checks below.
    scene.frames(2);
    QQuickItem *page = scene.navigator->current()->content();
    ASSERT_TRUE(page);
    EXPECT_TRUE(isRouteArriving(page));
    EXPECT_TRUE(isRouteMoving(page));
    RouteMotionHold hold(page);
    std::vector<int> ran;
    for (int i = 1; i <= 3; ++i) {
        // Each call replaces the update still waiting, so 1 and 2 are dropped and only 3 runs; i
        // is captured by value to keep the three apart.
        hold.updateWhenRouteSettled([&ran, i] { ran.push_back(i); });
    }
    bool settled = false;
    whenRouteSettled(page, page, [&] { settled = true; });
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(settled);
    scene.run(1);
    EXPECT_EQ(ran, std::vector<int>{3});
    EXPECT_TRUE(settled);
    EXPECT_FALSE(isRouteMoving(page));
    EXPECT_FALSE(isRouteArriving(page));
    // Nothing moves: an update runs at once.
    hold.updateWhenRouteSettled([&ran] { ran.push_back(4); });
    // The extra parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(ran, (std::vector<int>{3, 4}));
}

TEST(RouteSettling, APageInASheetHoldsWhileTheSheetMoves) {
    SheetScene scene(kPages);
    scene.open("paged");
    scene.run(0.1);
    auto *pages = scene.find<SheetPagesNavigator>("sheetPages");
    ASSERT_TRUE(pages);
    QQuickItem *inner = pages->current()->content();
    // The page's own route in the inner navigator, and the sheet's route in the outer one.
    EXPECT_EQ(routesCarrying(inner).size(), 2u);
    EXPECT_FALSE(isRouteMoving(inner));
    // Pops the outer navigator: the inner page's own route stays put, but the sheet carrying it
    // moves, which must count.
    scene.navigator->pop();
    scene.frames(1);
    EXPECT_TRUE(isRouteMoving(inner));
    // Outside any route nothing moves and nothing waits.
    EXPECT_TRUE(routesCarrying(scene.root).empty());
    EXPECT_FALSE(isRouteMoving(scene.root));
    bool settled = false;
    whenRouteSettled(scene.root, scene.root, [&] { settled = true; });
    // No frame runs in between, so the callback must have been called inside whenRouteSettled
    // itself.
    EXPECT_TRUE(settled);
}
