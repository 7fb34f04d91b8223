// The scrollbar: the thumb and the hint pill's place as tables; a thumb
// that widens under the pointer (golden image) and scrubs the list; the
// hint pill while dragging; no frames while it waits to fade; hidden while its snap sheet is not open; the
// behaviour giving vertical lists (never horizontal ones) exactly one bar.
#include "tests/support/view/accessibility.h"
#include "tests/support/view/clock_scene.h"
#include "veltrin/glass/surface_shadow.h"
#include "veltrin/scaffold/scroll_bar.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <gtest/gtest.h>

using namespace veltrin;
using scaffold::BaseScrollBehavior;
using scaffold::CommonScrollBar;

namespace {
constexpr int kBarTolerance = 24;

const QByteArray kBarList = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Scaffold
Rectangle {
    id: root
    width: 240; height: 300
    color: Theme.page
    property real progressSeen: -1
    ListView {
        id: list
        objectName: "list"
        anchors.fill: parent
        model: 200
        delegate: Rectangle { required property int index; width: 240; height: 30; color: index % 2 ? Theme.page : Theme.surface }
    }
    FloatingScrollbar {
        objectName: "floating"
        anchors.fill: list
        target: list
        hint: function(progress) { root.progressSeen = progress; return "12 / 340" }
    }
}
)";

QPoint centre(const QRectF &r) { return r.center().toPoint(); }
} // namespace

TEST(ScrollBar, ThumbAndPillPlaces) {
    // 1,000 px of content over a 300 px view: a 90 px thumb.
    const auto top = scaffold::thumbGeometry(0, 0, 700, 300, 0, 0, 300);
    EXPECT_DOUBLE_EQ(top.top, 0);
    EXPECT_DOUBLE_EQ(top.length, 90);
    const auto end = scaffold::thumbGeometry(700, 0, 700, 300, 0, 0, 300);
    EXPECT_DOUBLE_EQ(end.top + end.length, 300);
    // Never shorter than 48; clear of a 72 px bar.
    const auto longList = scaffold::thumbGeometry(0, 0, 100000, 300, 72, 0, 300);
    EXPECT_DOUBLE_EQ(longList.length, 48);
    EXPECT_DOUBLE_EQ(longList.top, 72);
    EXPECT_DOUBLE_EQ(scaffold::thumbGeometry(0, 0, 700, 300, 0, 0, 300, true).top, 300 - 90);
    // A 30 px pill in a 600 px view over an 80 px bottom inset.
    const std::vector<std::pair<double, double>> pill{{0, 15}, {300, 300}, {580, 497}};
    for (const auto &[thumb, expected] : pill) {
        EXPECT_DOUBLE_EQ(scaffold::hintPillCentre(thumb, 30, 600, 80), expected) << thumb;
    }
    EXPECT_EQ(scaffold::barClearance(72, 24), 48);
    EXPECT_EQ(scaffold::barClearance(std::nullopt, 24), 0);
    // Off touch platforms a scrub is never slowed.
    EXPECT_FALSE(scaffold::isTouchPlatform());
    EXPECT_EQ(scaffold::scrubRate(300, false), 1);
    const std::vector<std::pair<double, double>> touch{{0, 1}, {50, 0.5}, {100, 0.25}, {150, 0.125}, {400, 0.125}};
    for (const auto &[sideways, rate] : touch) {
        EXPECT_EQ(scaffold::scrubRate(sideways, true), rate) << sideways;
    }
}

TEST(ScrollBar, TheThumbWidensUnderThePointerAndScrubsWithAHintPill) {
    test::ClockScene scene(QSize(240, 300), kBarList);
    ASSERT_TRUE(scene.root);
    auto *bar = scene.root->findChild<CommonScrollBar *>();
    QQuickItem *list = scene.item("list");
    ASSERT_TRUE(bar && list);
    EXPECT_TRUE(bar->scrollable());
    // A screen reader meets it as a named scroll bar.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::ScrollBar);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Scroll bar"));
    EXPECT_TRUE(test::everyControlNamedIn(scene.root));
    EXPECT_EQ(bar->shown(), 0);
    // Scrolling shows it; it fades 1.2 s after.
    list->setProperty("contentY", 300);
    scene.runTo(0.3);
    EXPECT_EQ(bar->shown(), 1);
    EXPECT_EQ(bar->thumbRect().width(), 6);
    // While it waits to fade nothing draws: the wait is a timer, not frames.
    AnimationClock *clock = AnimationClock::of(scene.harness.window());
    const int frames = clock->frameCount();
    QTest::qWait(300);
    EXPECT_EQ(clock->frameCount(), frames);
    // Its time come, a timer wakes it (no frame asked for), and it fades.
    scene.now = 1.5;
    EXPECT_TRUE(scene.harness.waitFor([&] { return clock->isTicking(); }, 3000));
    scene.runTo(1.8);
    EXPECT_EQ(bar->shown(), 0);

    list->setProperty("contentY", 0);
    scene.runTo(2.2);
    const QRectF thumb = bar->mapRectToScene(bar->thumbRect());
    QTest::mouseMove(scene.harness.window(), centre(thumb));
    scene.runTo(2.5);
    EXPECT_TRUE(bar->hovered());
    EXPECT_EQ(bar->emphasis(), 1);
    EXPECT_EQ(bar->thumbRect().width(), 10);
    if (!scene.harness.softwareRendering()) {
        EXPECT_TRUE(test::matchesGolden(scene.harness.grab(), QStringLiteral("scrollbar-hovered"), kBarTolerance));
    }

    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, centre(thumb));
    scene.at(2.55);
    EXPECT_TRUE(bar->dragging());
    QQuickItem *pill = scene.item("scrollbarHintPill");
    ASSERT_TRUE(pill);
    scene.at(2.6);
    EXPECT_TRUE(pill->isVisible());
    // The pill stands on the three layers of a raised pill.
    auto *shadow = scene.root->findChild<glass::SurfaceShadow *>("scrollbarHintShadow");
    ASSERT_TRUE(shadow);
    ASSERT_EQ(shadow->shadows().size(), 3);
    EXPECT_EQ(shadow->shadows()[0].offset, QPointF(0, 3));
    EXPECT_EQ(shadow->shadows()[0].spreadRadius, -2);
    EXPECT_EQ(shadow->shadows()[2].blurRadius, 5);
    QTest::mouseMove(scene.harness.window(), QPoint(centre(thumb).x(), 295));
    scene.at(2.65);
    const double maxY = list->property("contentHeight").toDouble() - list->height();
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), maxY);
    EXPECT_DOUBLE_EQ(scene.root->property("progressSeen").toDouble(), 1);
    // The pill stays beside the thumb, inside the view.
    EXPECT_LE(pill->y() + pill->height(), 300 - 8 + 0.5);
    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, QPoint(centre(thumb).x(), 295));
    scene.at(2.7);
    EXPECT_FALSE(bar->dragging());
    EXPECT_TRUE(pill->isVisible());
    // 500 ms, then a 150 ms fade.
    scene.harness.waitFor([&] { return !pill->isVisible(); }, 3000);
    for (int i = 0; i < 20 && pill->isVisible(); ++i) {
        scene.at(scene.now + 0.05);
    }
    EXPECT_FALSE(pill->isVisible());
}

TEST(ScrollBar, HiddenWhileItsSheetIsNotOpenExceptWhileDragged) {
    test::ClockScene scene(QSize(240, 300), kBarList);
    ASSERT_TRUE(scene.root);
    auto *bar = scene.root->findChild<CommonScrollBar *>();
    bar->setThumbAlwaysVisible(true);
    bar->setSheetScroll(true);
    bar->setSheetOpen(false);
    scene.runTo(0.4);
    EXPECT_EQ(bar->presence(), 0);
    EXPECT_EQ(bar->thumbColor().alpha(), 0);
    // Dragging keeps it visible; after release it fades out again.
    const QPoint thumb = bar->mapRectToScene(bar->thumbRect()).center().toPoint();
    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, thumb);
    scene.at(0.45);
    EXPECT_EQ(bar->presence(), 1);
    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, thumb);
    scene.runTo(0.8);
    EXPECT_EQ(bar->presence(), 0);
    bar->setSheetOpen(true);
    scene.runTo(1.2);
    EXPECT_EQ(bar->presence(), 1);
    EXPECT_GT(bar->thumbColor().alpha(), 0);
}

TEST(ScrollBar, TheBehaviourGivesVerticalListsExactlyOneBar) {
    test::ClockScene scene(QSize(400, 300), R"(
import QtQuick
import Veltrin.Scaffold
BaseScrollBehavior {
    objectName: "behaviour"
    width: 400; height: 300
    ListView { objectName: "vertical"; width: 100; height: 300; model: 100; delegate: Item { width: 100; height: 30 } }
    ListView { width: 100; x: 100; height: 300; orientation: ListView.Horizontal; model: 100; delegate: Item { width: 30; height: 30 } }
    Item {
        x: 200; width: 100; height: 300
        ListView { id: own; anchors.fill: parent; model: 100; delegate: Item { width: 100; height: 30 } }
        CommonScrollBar { anchors.fill: own; target: own }
    }
    BaseScrollBehavior {
        kind: BaseScrollBehavior.HiddenBar
        x: 300; width: 100; height: 300
        ListView { anchors.fill: parent; model: 100; delegate: Item { width: 100; height: 30 } }
    }
}
)");
    ASSERT_TRUE(scene.root);
    scene.at(0.05);
    auto *behaviour = qobject_cast<BaseScrollBehavior *>(scene.root);
    ASSERT_TRUE(behaviour);
    EXPECT_EQ(behaviour->barCount(), 1);
    EXPECT_EQ(scene.root->findChildren<CommonScrollBar *>().size(), 2);
    auto *vertical = scene.item("vertical");
    bool found = false;
    for (auto *bar : scene.root->findChildren<CommonScrollBar *>()) {
        found = found || bar->target() == vertical;
    }
    EXPECT_TRUE(found);
}

// In a column (a dialog's body between its title and its actions) the bar
// takes no slot of its own: the column keeps its height and the bar lies
// over the view.
TEST(ScrollBar, ABarOfAViewInAColumnTakesNoPlaceInIt) {
    test::ClockScene scene(QSize(400, 300), R"(
import QtQuick
import Veltrin.Scaffold
BaseScrollBehavior {
    width: 400; height: 300
    kind: BaseScrollBehavior.ShowBar
    Column {
        objectName: "column"
        width: 200
        Item { width: 200; height: 20 }
        Flickable { objectName: "body"; width: 200; height: 100; contentHeight: 500 }
        Item { width: 200; height: 30 }
    }
}
)");
    ASSERT_TRUE(scene.root);
    scene.at(0.05);
    EXPECT_EQ(qobject_cast<BaseScrollBehavior *>(scene.root)->barCount(), 1);
    EXPECT_DOUBLE_EQ(scene.item("column")->height(), 150);
    const QList<CommonScrollBar *> bars = scene.root->findChildren<CommonScrollBar *>();
    ASSERT_EQ(bars.size(), 1);
    QQuickItem *body = scene.item("body");
    EXPECT_EQ(bars.first()->target(), body);
    EXPECT_EQ(bars.first()->mapRectToItem(body, QRectF(0, 0, bars.first()->width(), bars.first()->height())),
              QRectF(0, 0, 200, 100));
}
