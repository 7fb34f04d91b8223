// The snap sheet over a 1,000-row list in a real window on the test clock:
// the hand-over between the sheet and the list within one gesture, wheel
// steps between stops, the barrier, the cover of a sheet below.
#include "sheet_scene.h"
#include "tests/support/view/accessibility.h"
#include "veltrin/navigation/keyboard_inset.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::sheets;
using veltrin::scrolling::ScrollController;
using veltrin::test::SheetScene;

namespace {

// A 60-high header (not a list) over a 1,000-row list.
const QByteArray kListSheet = R"(
property Component list: Component { Item {
    Rectangle { objectName: "header"; width: parent.width; height: 60; color: "transparent" }
    ScrollController {
        objectName: "scroller"; y: 60; width: parent.width; height: parent.height - 60
        ListView { objectName: "rows"; anchors.fill: parent; interactive: false; model: 1000
            delegate: Rectangle { width: ListView.view.width; height: 40; color: index % 2 ? "white" : "lightgray" } }
    }
} }
)";

double slop() { return QGuiApplication::styleHints()->startDragDistance(); }

struct ListSheet : SheetScene {
    SnapSheetRoute *route = nullptr;
    ScrollController *scroller = nullptr;
    QQuickItem *rows = nullptr;
    explicit ListSheet(const QVariantMap &options = {}) : SheetScene(kListSheet) {
        route = open("list", options);
        if (route) {
            scroller = find<scrolling::ScrollController>("scroller");
            rows = find("rows");
        }
    }
    SheetModel *model() const { return route->model(); }
    double contentY() const { return rows->property("contentY").toDouble(); }
    // A point on the list, `below` its top edge.
    QPointF onList(double below = 100) const { return scroller->mapToScene(QPointF(200, below)); }
    QPointF onHeader() const { return find("header")->mapToScene(QPointF(200, 30)); }
    void settle() { run(1.5); }
};

} // namespace

TEST(SnapSheet, OpensAtItsSmallestStopAboveTheBottomEdge) {
    ListSheet sheet;
    ASSERT_TRUE(sheet.route && sheet.scroller && sheet.rows);
    EXPECT_DOUBLE_EQ(sheet.route->animation()->value(), 1);
    EXPECT_DOUBLE_EQ(sheet.model()->height(), 450);
    // The sheet's top stands 450 above the bottom of the 800-high window.
    EXPECT_NEAR(sheet.find("sheetSurface")->y(), 350, 1e-9);
    EXPECT_TRUE(veltrin::test::everyControlNamedIn(sheet.harness.window()->contentItem()));
}

TEST(SnapSheet, TouchDragDownOnAListAtItsTopDragsTheSheet) {
    ListSheet sheet;
    sheet.model()->settleTowards(1);
    sheet.settle();
    ASSERT_DOUBLE_EQ(sheet.model()->height(), 720);
    const QPointF from = sheet.onList();
    sheet.touchDrag(from, 100, 10, false);
    // Qt Quick holds back the latest touch move until the next frame.
    sheet.frames(2);
    EXPECT_NEAR(sheet.model()->height(), 720 - (100 - slop()), 1.0);
    EXPECT_DOUBLE_EQ(sheet.contentY(), 0);
    // Lifted (held still first): back to the nearest stop.
    QTest::qWait(150);
    QTest::touchEvent(sheet.harness.window(), SheetScene::touchDevice()).move(0, (from + QPointF(0, 100)).toPoint());
    QTest::touchEvent(sheet.harness.window(), SheetScene::touchDevice()).release(0, (from + QPointF(0, 100)).toPoint());
    sheet.settle();
    EXPECT_DOUBLE_EQ(sheet.model()->height(), 720);
}

TEST(SnapSheet, DragUpOnAHalfOpenSheetRaisesItThenScrollsTheRest) {
    ListSheet sheet;
    ASSERT_DOUBLE_EQ(sheet.model()->height(), 450);
    sheet.mouseDrag(sheet.onList(300), -400, 20);
    // 270 raise the sheet to its tallest stop; the rest scrolls the list.
    EXPECT_DOUBLE_EQ(sheet.model()->height(), 720);
    EXPECT_NEAR(sheet.contentY(), 400 - slop() - 270, 1e-6);
    sheet.settle();
    EXPECT_DOUBLE_EQ(sheet.model()->height(), 720);
    // Scrolled halfway, a drag down scrolls the list to its top and the
    // sheet stays; a new drag down at the top drags the sheet.
    sheet.mouseDrag(sheet.onList(100), 300, 20);
    sheet.settle();
    EXPECT_DOUBLE_EQ(sheet.contentY(), 0);
    EXPECT_DOUBLE_EQ(sheet.model()->height(), 720);
    sheet.mouseDrag(sheet.onList(100), 200, 10);
    sheet.settle();
    EXPECT_DOUBLE_EQ(sheet.model()->height(), 450);
}

TEST(SnapSheet, ReleasingASheetOwnedDragFlingsTheSheetNotTheList) {
    ListSheet sheet;
    // A quick flick up from the list's top: the sheet takes it and settles
    // at its tallest stop; the list does not move.
    sheet.mouse(QEvent::MouseButtonPress, sheet.onList(200));
    for (int i = 1; i <= 4; ++i) {
        sheet.mouse(QEvent::MouseMove, sheet.onList(200 - 25.0 * i));
    }
    sheet.mouse(QEvent::MouseButtonRelease, sheet.onList(100));
    sheet.settle();
    EXPECT_DOUBLE_EQ(sheet.model()->height(), 720);
    EXPECT_DOUBLE_EQ(sheet.contentY(), 0);
}

TEST(SnapSheet, WheelStepsBetweenStops) {
    ListSheet sheet;
    // Down over the list at its top while the sheet is below its tallest
    // stop: the sheet rises one stop, the list stays.
    sheet.wheel(sheet.onList(), -120);
    sheet.settle();
    EXPECT_DOUBLE_EQ(sheet.model()->height(), 720);
    EXPECT_DOUBLE_EQ(sheet.contentY(), 0);
    // Open: down scrolls the list, up scrolls it back, up at the top steps
    // the sheet down.
    sheet.wheel(sheet.onList(), -120);
    EXPECT_DOUBLE_EQ(sheet.contentY(), ScrollController::wheelStep());
    sheet.wheel(sheet.onList(), 120);
    EXPECT_DOUBLE_EQ(sheet.contentY(), 0);
    sheet.wheel(sheet.onList(), 120);
    sheet.settle();
    EXPECT_DOUBLE_EQ(sheet.model()->height(), 450);
}

TEST(SnapSheet, AWheelBurstOverTheSheetStepsOncePerPause) {
    struct Case {
        ulong apartMs;
        double height;
    };
    const Case cases[] = {{300, 2 * 800 * 0.3}, {600, 3 * 800 * 0.3}};
    for (const Case &c : cases) {
        ListSheet sheet({{"detents", QVariantList{0.3, 0.6, 0.9}}});
        ASSERT_DOUBLE_EQ(sheet.model()->height(), 240);
        sheet.wheel(sheet.onHeader(), -120);
        sheet.run(c.apartMs / 1000.0);
        sheet.wheel(sheet.onHeader(), -120, c.apartMs);
        sheet.settle();
        EXPECT_NEAR(sheet.model()->height(), c.height, 1e-9) << c.apartMs;
        // Sideways steps do nothing.
        QWheelEvent sideways(sheet.onHeader(), sheet.harness.window()->mapToGlobal(sheet.onHeader()), QPoint(),
                             QPoint(120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(sheet.harness.window(), &sideways);
        sheet.settle();
        EXPECT_NEAR(sheet.model()->height(), c.height, 1e-9);
    }
}

TEST(SnapSheet, BarrierTapCloses) {
    ListSheet sheet;
    navigation::RouteResult *result = sheet.route->result();
    sheet.mouse(QEvent::MouseButtonPress, QPointF(200, 100));
    sheet.mouse(QEvent::MouseButtonRelease, QPointF(200, 100));
    sheet.run(1.5);
    EXPECT_TRUE(result->done());
    EXPECT_EQ(sheet.navigator->depth(), 1);
}

TEST(SnapSheet, ASecondSheetCoversTheFirst) {
    ListSheet sheet;
    QQuickItem *first = sheet.find("sheetSurface");
    ASSERT_TRUE(first);
    SnapSheetRoute *second = sheet.open("list");
    ASSERT_NE(second, sheet.route);
    EXPECT_EQ(sheet.route->coveredBy(), second);
    EXPECT_NEAR(first->scale(), 1 - 0.0835, 1e-9);
    EXPECT_NEAR(first->y(), 350 - 14, 1e-9);
}

TEST(SnapSheet, RidesAboveTheKeyboardWhileItsContentSeesNone) {
    ListSheet sheet;
    auto *keyboard = qobject_cast<navigation::KeyboardInsetScope *>(
        qmlAttachedPropertiesObject<navigation::KeyboardInsetScope>(sheet.root, true));
    keyboard->setInset(300);
    sheet.frames(3);
    // The stop stays 450 above the keyboard: the sheet's top 750 above the
    // bottom of the 800-high window.
    EXPECT_DOUBLE_EQ(sheet.model()->height(), 450);
    EXPECT_NEAR(sheet.find("sheetSurface")->y(), 50, 1e-9);
    auto *seen = qobject_cast<navigation::KeyboardInsetScope *>(
        qmlAttachedPropertiesObject<navigation::KeyboardInsetScope>(sheet.rows, true));
    EXPECT_DOUBLE_EQ(seen->inset(), 0);
}
