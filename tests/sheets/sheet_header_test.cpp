// A page in a sheet: the toolbar's scrim, drags on the toolbar move the
// sheet, the footer stays on screen while the sheet is pulled down.
#include "sheet_scene.h"
#include "veltrin/sheets/sheet_header.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::sheets;
using veltrin::test::SheetScene;

namespace {

const QByteArray kHeaded = R"(
property Component headed: Component { FloatingHeaderBody {
    objectName: "page"
    color: "white"
    toolbar: SheetToolBar { Rectangle { objectName: "bar"; width: 200; height: 40; color: "transparent" } }
    footer: Rectangle { objectName: "footer"; height: 30; color: "gray" }
    ScrollController {
        anchors.fill: parent
        ListView { anchors.fill: parent; interactive: false; model: 100
            delegate: Rectangle { width: ListView.view.width; height: 40 } }
    }
} }
property Component bare: Component { FloatingHeaderBody {
    objectName: "page"
    toolbar: SheetToolBar { showDragHandle: false; Rectangle { width: 200; height: 40 } }
} }
)";

} // namespace

TEST(SheetHeader, ScrimIsSolidOverTheTopHalfThenFades) {
    // A header 80 high: solid over the top 40, transparent at 80.
    const auto stops = headerScrimStops(80, 0.5, 0);
    ASSERT_EQ(stops.size(), 10u);
    EXPECT_DOUBLE_EQ(stops[0].first, 0);
    EXPECT_DOUBLE_EQ(stops[1].first, 0.5);
    EXPECT_DOUBLE_EQ(stops[0].second, 0.9);
    EXPECT_DOUBLE_EQ(stops[1].second, 0.9);
    EXPECT_DOUBLE_EQ(stops[9].first, 1);
    EXPECT_DOUBLE_EQ(stops[9].second, 0);
    for (size_t i = 2; i < stops.size(); ++i) {
        EXPECT_LT(stops[i].second, stops[i - 1].second) << i;
    }
    // Half-way down the fade: half the alpha (the ease-in-out's middle).
    EXPECT_NEAR(stops[5].second, 0.45, 1e-9);
}

TEST(SheetHeader, ToolbarDragsTheSheetAndTheFooterStaysOnScreen) {
    SheetScene scene(kHeaded);
    SnapSheetRoute *sheet = scene.open("headed");
    ASSERT_TRUE(sheet);
    QQuickItem *bar = scene.find("bar");
    QQuickItem *footer = scene.find("footer");
    ASSERT_TRUE(bar && footer);
    EXPECT_DOUBLE_EQ(footer->width(), 400);
    const double footerY = footer->mapToScene(QPointF()).y();
    // Down by 100 on the toolbar (over the list): the sheet slides down by
    // 90 (the drag distance is not added), the footer is lifted by as much.
    const QPointF from = bar->mapToScene(QPointF(100, 20));
    scene.mouse(QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 10; ++i) {
        scene.mouse(QEvent::MouseMove, from + QPointF(0, 10.0 * i));
    }
    scene.frames(2);
    const double slid = 100 - QGuiApplication::styleHints()->startDragDistance();
    EXPECT_NEAR(sheet->presentation(), 1 - slid / 450, 1e-9);
    EXPECT_NEAR(sheet->model()->lift(), slid, 1e-6);
    EXPECT_NEAR(footer->mapToScene(QPointF()).y(), footerY, 1e-6);
    scene.stamp += 300;
    scene.mouse(QEvent::MouseMove, from + QPointF(0, 100));
    scene.mouse(QEvent::MouseButtonRelease, from + QPointF(0, 100));
    scene.run(1.5);
    EXPECT_DOUBLE_EQ(sheet->presentation(), 1);
}

TEST(SheetHeader, WithoutHandleOrFooterThereIsNoDragAreaNorFooter) {
    SheetScene scene(kHeaded);
    scene.open("bare");
    QQuickItem *page = scene.find("page");
    ASSERT_TRUE(page);
    EXPECT_FALSE(scene.find("footerArea")->isVisible());
    EXPECT_FALSE(scene.find("sheetToolBarDrag")->isVisible());
    EXPECT_DOUBLE_EQ(scene.find("floatingHeader")->height(), 10 + 40 + 10);
}
