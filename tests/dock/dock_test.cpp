// The navigation dock: its layout, lens rectangle, overlap and hit slop as
// values; the bar under simulated mouse and touch on the clock's test time
// (a press lifts the lens and sends it to the item, a drag makes it follow
// with resistance past the ends, a flick carries the choice one item, a
// release reports once); golden pictures at rest and mid-travel.
#include "tests/dock/dock_scene.h"
#include "veltrin/dock/dock_bar.h"
#include "veltrin/glass/liquid_glass.h"

#include <QPointingDevice>
#include <QQmlEngine>

using namespace veltrin;
using namespace veltrin::dock;
using veltrin::test::DockScene;

namespace {

// Four destinations in a 402 px view: a 360 px bar from x 21, items 86 px
// apart with their centres at x 72 + 86 i, y 39.
const char *kDock = R"(
Item {
    property int page: 0
    property var chosen: []
    NavigationDock {
        objectName: "dock"
        width: 402
        destinations: [
            { glyph: "home", label: "Home" }, { glyph: "search", label: "Search" },
            { glyph: "info", label: "Info" }, { glyph: "more", label: "More" }
        ]
        selectedIndex: page
        onSelected: index => { chosen = chosen.concat([index]); page = index }
    }
}
)";

// Two destinations under glass at standard quality: a 188 px bar from x 107.
const char *kGlassDock = R"(
Item {
    objectName: "scope"
    LiquidGlassScope.enabled: true
    LiquidGlassScope.quality: LiquidGlassQuality.Standard
    NavigationDock {
        objectName: "dock"
        width: 402
        destinations: [ { glyph: "home", label: "Home" }, { glyph: "info", label: "Info" } ]
    }
}
)";

QPoint itemCentre(int i) { return QPoint(72 + 86 * i, 39); }

struct Dock : DockScene {
    Dock() : DockScene(QSize(402, 100), kDock) {}
    FloatingNavigationBar *bar() const {
        return item<QQuickItem>("dock")->property("bar").value<FloatingNavigationBar *>();
    }
    QVariantList chosen() const { return root->property("chosen").toList(); }
    QQuickWindow *window() const { return harness.window(); }
};

} // namespace

TEST(DockValues, LayoutLensOverlapAndHitSlop) {
    // One destination: the lens covers the content box.
    const DockLayout one = dockLayout(200, 1);
    EXPECT_EQ(one.inset, 4);
    EXPECT_EQ(one.lensWidth, 200);
    EXPECT_EQ(one.step, 192);
    // Four in a wide bar: equal shares, the lens 8 wider than a share.
    const DockLayout four = dockLayout(352, 4);
    EXPECT_EQ(four.inset, 4);
    EXPECT_EQ(four.step, 86);
    EXPECT_EQ(four.lensWidth, 94);
    // Narrow: the lens stays 84 and the items close up; end lenses touch
    // the ends of the content box.
    const DockLayout narrow = dockLayout(200, 5);
    EXPECT_EQ(narrow.lensWidth, 84);
    EXPECT_DOUBLE_EQ(narrow.step, 29);
    EXPECT_DOUBLE_EQ(narrow.inset, 27.5);
    EXPECT_DOUBLE_EQ(narrow.inset + 0.5 * narrow.step - narrow.lensWidth / 2, 0);

    // At rest the lens is the lens width wide and the item high, centred.
    EXPECT_EQ(lensRect(54, 0, 86, 0, 0, 94), QRectF(-4, 0, 94, 54));
    // Lifted it grows by 16 both ways; jelly widens and flattens it.
    EXPECT_EQ(lensRect(54, 1, 86, 0, 0, 94), QRectF(-12, -8, 110, 70));
    const QRectF jelly = lensRect(54, 0, 86, 0, 0.1, 94);
    EXPECT_NEAR(jelly.width(), 103.4, 1e-9);
    EXPECT_NEAR(jelly.height(), 54 * 0.86, 1e-9);

    // Overlap needs more than 4 px across.
    const QRectF own(0, 0, 86, 54);
    EXPECT_FALSE(lensOverlaps(QRectF(-90, 0, 94, 54), own));
    EXPECT_TRUE(lensOverlaps(QRectF(-89, 0, 94, 54), own));
    EXPECT_FALSE(lensOverlaps(QRectF(82, 0, 94, 54), own));

    // Hit slop: 6 px outside hits, 9 px misses, no area never.
    EXPECT_TRUE(hitSlopContains(QSizeF(360, 62), QPointF(-6, 30)));
    EXPECT_TRUE(hitSlopContains(QSizeF(360, 62), QPointF(366, -6)));
    EXPECT_FALSE(hitSlopContains(QSizeF(360, 62), QPointF(-9, 30)));
    EXPECT_FALSE(hitSlopContains(QSizeF(0, 62), QPointF(0, 0)));
}

TEST(DockBar, TapLiftsTheLensSendsItAndReportsOnce) {
    Dock dock;
    ASSERT_TRUE(dock.root);
    FloatingNavigationBar *bar = dock.bar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->lensRectInContent(), QRectF(0, 0, 94, 54));

    // A quick tap on the selected item lifts the lens fully, lands it in
    // place and reports nothing.
    QTest::mouseClick(dock.window(), Qt::LeftButton, {}, itemCentre(0));
    double peak = 0;
    for (int i = 1; i <= 45; ++i) {
        dock.at(i / 60.0);
        peak = std::max(peak, bar->lift());
    }
    EXPECT_GE(peak, 0.975);
    dock.runTo(2);
    EXPECT_EQ(bar->lift(), 0);
    EXPECT_TRUE(dock.chosen().isEmpty());

    // A tap on item 2: reported once at release, the lens travels there.
    QTest::mousePress(dock.window(), Qt::LeftButton, {}, itemCentre(2));
    EXPECT_EQ(bar->pressedIndex(), 2);
    EXPECT_TRUE(dock.chosen().isEmpty());
    QTest::mouseRelease(dock.window(), Qt::LeftButton, {}, itemCentre(2));
    EXPECT_EQ(dock.chosen(), QVariantList({2}));
    // The mouse leaves the bar (a hovering mouse would lean the lens).
    QTest::mouseMove(dock.window(), QPoint(200, 95));
    dock.at(2.1);
    EXPECT_GT(bar->lensPosition(), 0);
    EXPECT_LT(bar->lensPosition(), 2);
    dock.runTo(4);
    EXPECT_EQ(bar->lensPosition(), 2);
    EXPECT_EQ(bar->lift(), 0);
    EXPECT_EQ(bar->swell(), 0);
    EXPECT_EQ(dock.chosen(), QVariantList({2}));
}

TEST(DockBar, DragFollowsResistsPastTheEndAndSelectsTheEndItem) {
    Dock dock;
    ASSERT_TRUE(dock.root);
    FloatingNavigationBar *bar = dock.bar();
    QTest::mousePress(dock.window(), Qt::LeftButton, {}, itemCentre(0));
    dock.runTo(1.5);
    // The bar swells under the press.
    EXPECT_NEAR(bar->swell(), 1, 1e-3);
    // Less than 18 px of travel (the swell does not count): still on the
    // pressed item.
    QTest::mouseMove(dock.window(), itemCentre(0) + QPoint(15, 0), 30);
    dock.at(1.6);
    EXPECT_EQ(bar->lensPosition(), 0);
    // Halfway between items 1 and 2: the lens follows the pointer.
    for (int x = 90; x <= 201; x += 20) {
        QTest::mouseMove(dock.window(), QPoint(x, 39), 30);
    }
    QTest::mouseMove(dock.window(), QPoint(201, 39), 30);
    dock.runTo(2.2);
    EXPECT_NEAR(bar->lensPosition(), 1.5, 0.01);
    EXPECT_NEAR(bar->lift(), 1, 1e-3);
    EXPECT_TRUE(bar->lifted());
    // Past the right end: the lens stays within 0.35 of a step beyond the
    // end item and the bar stretches by less than 0.21875 of its height.
    for (int x = 260; x <= 520; x += 40) {
        QTest::mouseMove(dock.window(), QPoint(x, 39), 30);
    }
    dock.runTo(2.8);
    EXPECT_GT(bar->lensPosition(), 3);
    EXPECT_LT(bar->lensPosition(), 3.35);
    EXPECT_GT(bar->stretch(), 5);
    EXPECT_LT(bar->stretch(), 0.21875 * 62);
    QTest::mouseRelease(dock.window(), Qt::LeftButton, {}, QPoint(520, 39), 300);
    EXPECT_EQ(dock.chosen(), QVariantList({3}));
    // The mouse leaves the bar (a hovering mouse would lean the lens).
    QTest::mouseMove(dock.window(), QPoint(200, 95));
    dock.runTo(5);
    EXPECT_EQ(bar->lensPosition(), 3);
    EXPECT_EQ(bar->stretch(), 0);
}

TEST(DockBar, FlickCarriesTheChoiceOneItemFurther) {
    // (velocity between the last samples, the choice): a slow drag stays on
    // the item under the pointer, a flick goes one further, never two.
    for (const auto &[delay, expected] : {std::pair{60, 1}, std::pair{4, 2}}) {
        Dock dock;
        ASSERT_TRUE(dock.root);
        QTest::mousePress(dock.window(), Qt::LeftButton, {}, itemCentre(1));
        QTest::mouseMove(dock.window(), itemCentre(1) + QPoint(20, 0), delay);
        QTest::mouseMove(dock.window(), itemCentre(1) + QPoint(40, 0), delay);
        QTest::mouseRelease(dock.window(), Qt::LeftButton, {}, itemCentre(1) + QPoint(40, 0),
                            delay == 60 ? 200 : delay);
        EXPECT_EQ(dock.chosen(), QVariantList({expected})) << "delay " << delay;
    }
}

TEST(DockBar, TouchDragAndHitSlop) {
    Dock dock;
    ASSERT_TRUE(dock.root);
    FloatingNavigationBar *bar = dock.bar();
    QPointingDevice *touch = QTest::createTouchDevice();
    QTest::touchEvent(dock.window(), touch).press(0, itemCentre(0));
    EXPECT_EQ(bar->pressedIndex(), 0);
    // A second finger cannot take the press.
    QTest::touchEvent(dock.window(), touch).stationary(0).press(1, itemCentre(2));
    EXPECT_EQ(bar->pressedIndex(), 0);
    QTest::touchEvent(dock.window(), touch).stationary(0).release(1, itemCentre(2));
    for (int x = 90; x <= 330; x += 30) {
        QTest::touchEvent(dock.window(), touch).move(0, QPoint(x, 39));
        // Qt Quick delivers touch moves with the next frame.
        dock.at(dock.now);
    }
    EXPECT_EQ(bar->pressedIndex(), 3);
    QTest::touchEvent(dock.window(), touch).release(0, QPoint(330, 39));
    EXPECT_EQ(dock.chosen(), QVariantList({3}));
    dock.runTo(3);

    // 6 px left of the bar still presses it (the end item); 9 px does not.
    QTest::touchEvent(dock.window(), touch).press(0, QPoint(15, 39));
    EXPECT_EQ(bar->pressedIndex(), 0);
    QTest::touchEvent(dock.window(), touch).release(0, QPoint(15, 39));
    EXPECT_EQ(dock.chosen(), QVariantList({3, 0}));
    QTest::touchEvent(dock.window(), touch).press(0, QPoint(12, 39));
    EXPECT_EQ(bar->pressedIndex(), -1);
    QTest::touchEvent(dock.window(), touch).release(0, QPoint(12, 39));
    EXPECT_EQ(dock.chosen(), QVariantList({3, 0}));
}

TEST(DockBar, HoverLeansTheLensOverTheSelectedItemOnly) {
    Dock dock;
    ASSERT_TRUE(dock.root);
    FloatingNavigationBar *bar = dock.bar();
    // 20 px right of the selected item's centre: a fifth of the offset.
    QTest::mouseMove(dock.window(), itemCentre(0) + QPoint(20, 0));
    dock.runTo(1);
    EXPECT_NEAR(bar->lensPosition(), 0.2 * 20 / 86.0, 1e-3);
    EXPECT_NEAR(bar->swell(), 0.4, 1e-3);
    EXPECT_GT(bar->parallax(0), 0);
    // Over another item the lens goes back to rest.
    QTest::mouseMove(dock.window(), itemCentre(2));
    dock.runTo(2);
    EXPECT_EQ(bar->lensPosition(), 0);
    EXPECT_EQ(bar->parallax(0), 0);
    EXPECT_NEAR(bar->parallax(2), 0, 1e-2);
}

TEST(DockPictures, AtRestAndLensLiftedMidTravel) {
    Dock dock;
    ASSERT_TRUE(dock.root);
    if (dock.harness.softwareRendering()) {
        GTEST_SKIP() << "needs a display (geometry and shaders)";
    }
    dock.runTo(0.5);
    EXPECT_TRUE(veltrin::test::matchesGolden(dock.harness.grab(), "dock-rest", 8));

    // Pressed on item 0 and dragged toward item 2: the lens lifted between
    // items, the parts of items 1 and 2 under it tinted and magnified.
    QTest::mousePress(dock.window(), Qt::LeftButton, {}, itemCentre(0));
    dock.runTo(1.0);
    for (int x = 90; x <= 190; x += 20) {
        QTest::mouseMove(dock.window(), QPoint(x, 39), 30);
    }
    dock.runTo(1.5);
    EXPECT_TRUE(veltrin::test::matchesGolden(dock.harness.grab(), "dock-lifted", 8));
    QTest::mouseRelease(dock.window(), Qt::LeftButton, {}, QPoint(190, 39), 300);
}

TEST(DockGlass, LensLayersFollowTheGlassScope) {
    // Standard quality: glass on for the dock, but no glass lens even while
    // pressed; ultra: while lifted a second, inside-only copy of the items
    // stands under a glass pane, out of the accessibility tree.
    DockScene scene(QSize(402, 100), kGlassDock);
    ASSERT_TRUE(scene.root);
    auto *bar = scene.item("dock")->property("bar").value<FloatingNavigationBar *>();
    // (Repeater delegates are items of the tree, not QObject children.)
    const std::function<int(QQuickItem *)> copiesIn = [&](QQuickItem *item) {
        int n = item->property("lensCopy").toBool() && item->isVisible() ? 1 : 0;
        for (QQuickItem *child : item->childItems()) {
            n += copiesIn(child);
        }
        return n;
    };
    const auto insideCopies = [&] { return copiesIn(scene.root); };
    const auto panes = [&] {
        int n = 0;
        for (auto *pane : scene.root->findChildren<glass::LiquidGlass *>()) {
            n += pane->isVisible() ? 1 : 0;
        }
        return n;
    };
    EXPECT_TRUE(bar->glass());
    EXPECT_FALSE(bar->glassLens());
    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, QPoint(120, 39));
    scene.runTo(0.5);
    EXPECT_TRUE(bar->lifted());
    EXPECT_EQ(panes(), 1); // the bar's own
    EXPECT_EQ(insideCopies(), 0);
    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, QPoint(120, 39));
    scene.runTo(2);

    qmlAttachedPropertiesObject<glass::LiquidGlassScope>(scene.root)->setProperty("quality", 1);
    EXPECT_TRUE(bar->glassLens());
    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, QPoint(120, 39));
    scene.runTo(2.5);
    EXPECT_EQ(panes(), 3); // the bar, the glass lens, the lens content's
    EXPECT_EQ(insideCopies(), 2);
    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, QPoint(120, 39));
    scene.runTo(4);
    EXPECT_FALSE(bar->lifted());
    EXPECT_EQ(insideCopies(), 0);
}

TEST(DockGlass, TheBarsGlassGlowsUnderThePressAndSpreadsAfterRelease) {
    DockScene scene(QSize(402, 100), kGlassDock);
    ASSERT_TRUE(scene.root);
    auto *bar = scene.item("dock")->property("bar").value<FloatingNavigationBar *>();
    glass::LiquidGlass *pane = nullptr;
    for (auto *candidate : bar->findChildren<glass::LiquidGlass *>()) {
        if (candidate->isVisible() && candidate->size() == bar->size()) {
            pane = candidate;
        }
    }
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->currentGlow().strength, 0);

    // The glow's centre is in the bar's (and its glass's) coordinates.
    const QPoint at(120, 39);
    const QPointF local = bar->mapFromScene(at);
    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, at);
    scene.at(0.01);
    const double rising = pane->currentGlow().strength;
    EXPECT_GT(rising, 0);
    scene.runTo(0.5);
    const glass::LiquidGlassGlow held = pane->currentGlow();
    EXPECT_EQ(held, bar->glow());
    EXPECT_GT(held.strength, rising);
    EXPECT_NEAR(held.strength, 0.06, 1e-3);
    EXPECT_EQ(held.center, local);
    EXPECT_NEAR(held.radius, 28, 1e-6);
    EXPECT_EQ(held.bias, 0.7);

    // After release it fades while widening to four times its radius.
    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, at);
    QTest::mouseMove(scene.harness.window(), QPoint(200, 95));
    scene.at(0.6);
    const glass::LiquidGlassGlow fading = pane->currentGlow();
    EXPECT_LT(fading.strength, held.strength);
    EXPECT_GT(fading.radius, held.radius);
    scene.runTo(3);
    EXPECT_NEAR(pane->currentGlow().radius, 112, 0.1);
    EXPECT_NEAR(pane->currentGlow().strength, 0, 1e-6);
}

TEST(DockBar, WithoutDestinationsTheBarStillSwellsButHasNoLens) {
    DockScene scene(QSize(402, 100), R"(
Item {
    NavigationDock { objectName: "dock"; width: 402 }
}
)");
    ASSERT_TRUE(scene.root);
    auto *bar = scene.item("dock")->property("bar").value<FloatingNavigationBar *>();
    EXPECT_EQ(bar->width(), 16);
    EXPECT_EQ(bar->lensRectInContent(), QRectF());
    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, QPoint(201, 39));
    scene.runTo(1.5);
    EXPECT_NEAR(bar->swell(), 1, 1e-2);
    EXPECT_EQ(bar->pressedIndex(), -1);
    EXPECT_FALSE(bar->lifted());
    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, QPoint(201, 39));
    QTest::mouseMove(scene.harness.window(), QPoint(201, 95));
    scene.runTo(3);
    EXPECT_EQ(bar->swell(), 0);
}

TEST(DockValues, RightToLeftMirrorsPositionsAndTheLensInItems) {
    // A bar of four in a 360 px box, without a window (no motion needed).
    FloatingNavigationBar bar;
    bar.setSize(QSizeF(360, 62));
    bar.setCount(4);
    EXPECT_NEAR(bar.positionAt(QPointF(51, 31)), 0, 1e-9);
    EXPECT_NEAR(bar.positionAt(QPointF(309, 31)), 3, 1e-9);
    // Beyond the start: resisted, never a third of a step past.
    EXPECT_GT(bar.positionAt(QPointF(-200, 31)), -0.35);
    bar.setRightToLeft(true);
    EXPECT_NEAR(bar.positionAt(QPointF(309, 31)), 0, 1e-9);
    EXPECT_NEAR(bar.positionAt(QPointF(51, 31)), 3, 1e-9);

    // Item 1 seen by the tint: the lens resting on item 0 lies beyond its
    // start edge (left in left-to-right text, right in right-to-left).
    LensTint tint;
    tint.setSize(QSizeF(86, 54));
    tint.setIndex(1);
    tint.setBar(&bar);
    EXPECT_FALSE(tint.overlapping());
    EXPECT_GT(tint.lens().left(), 80);
    bar.setRightToLeft(false);
    EXPECT_LT(tint.lens().right(), 6);
}

TEST(DockBar, ACancelledPressNeverSelectsAndSendsTheLensBack) {
    Dock dock;
    ASSERT_TRUE(dock.root);
    FloatingNavigationBar *bar = dock.bar();
    QPointingDevice *touch = QTest::createTouchDevice();
    QTest::touchEvent(dock.window(), touch).press(0, itemCentre(0));
    for (int x = 90; x <= 244; x += 22) {
        QTest::touchEvent(dock.window(), touch).move(0, QPoint(x, 39));
        dock.at(dock.now);
    }
    EXPECT_EQ(bar->pressedIndex(), 2);
    // The system cancels the touch: no choice, the lens goes back.
    QTouchEvent cancel(QEvent::TouchCancel, touch);
    QCoreApplication::sendEvent(dock.window(), &cancel);
    dock.at(dock.now);
    EXPECT_EQ(bar->pressedIndex(), -1);
    dock.runTo(3);
    EXPECT_TRUE(dock.chosen().isEmpty());
    EXPECT_EQ(bar->lensPosition(), 0);
    EXPECT_EQ(bar->lift(), 0);
}

TEST(DockItems, LabelsShrinkToNinetyPercentThenOverflow) {
    // Five destinations in a 300 px view: 258 px of content, 84 px lens,
    // items 43.5 apart, so 39.5 px of label room.
    DockScene scene(QSize(300, 100), R"(
Item {
    NavigationDock {
        objectName: "dock"
        width: 300
        destinations: [
            { glyph: "home", label: "Home" }, { glyph: "search", label: "Search" },
            { glyph: "info", label: "Info" }, { glyph: "more", label: "Settings and more" },
            { glyph: "add", label: "Add" }
        ]
    }
}
)");
    ASSERT_TRUE(scene.root);
    auto *bar = scene.item("dock")->property("bar").value<FloatingNavigationBar *>();
    EXPECT_EQ(bar->lensWidth(), 84);
    std::vector<QQuickItem *> items;
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->property("itemIndex").isValid() && !item->property("lensCopy").toBool()) {
            items.push_back(item);
        }
        for (QQuickItem *child : item->childItems()) {
            collect(child);
        }
    };
    collect(scene.root);
    ASSERT_EQ(items.size(), 5u);
    for (QQuickItem *item : items) {
        // Never below 90 %.
        EXPECT_GE(item->property("labelSize").toDouble(), 9 - 1e-9);
        const bool cut = item->property("label").toString() == "Settings and more";
        EXPECT_EQ(item->property("overflows").toBool(), cut) << item->property("label").toString().toStdString();
    }
    // A mouse over the cut label shows the whole label in a tooltip.
    QQuickItem *cut = items[3];
    QQuickItem *label = nullptr;
    const std::function<void(QQuickItem *)> findLabel = [&](QQuickItem *item) {
        if (item->property("tooltipShowing").isValid()) {
            label = item;
        }
        for (QQuickItem *child : item->childItems()) {
            findLabel(child);
        }
    };
    findLabel(cut);
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->property("tooltipShowing").toBool());
    QTest::mouseMove(scene.harness.window(),
                     label->mapToScene(QPointF(label->width() / 2, label->height() / 2)).toPoint());
    EXPECT_TRUE(scene.harness.waitFor([&] { return label->property("tooltipShowing").toBool(); }));
}
