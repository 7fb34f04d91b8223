// Reordering rows in a real window on the clock's test time: a row dragged
// by its handle and a row moved with the keyboard each move the model once
// (through beginMoveRows, so the delegates stay); the view scrolls while a
// dragged row reaches past its edge; the trailing slot's morph values; the
// context menu region's right click, Menu key and Shift+F10, and its silence
// without items or in sort mode.
#include "tests/controls/item_tree.h"
#include "tests/support/view/clock_scene.h"
#include "veltrin/controls/sortable.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/popup_route.h"

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::controls::ReorderableListModel;
using veltrin::controls::SortSlotProgress;

namespace {

// The list under test in the three list tests. Its ten rows are taller than the 300 high window,
// which the scrolling test needs, and the literal 9 marks the last row, so it has to follow the
// number of items. The moved callback first counts itself in calls and then moves the model, so a
// test can compare the list's requests with the rowsMoved signals that result.
const QByteArray kList = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
Rectangle {
    width: 320; height: 300
    color: Theme.page
    property int calls: 0
    property alias sorting: list.sorting
    ReorderableListModel {
        id: rows
        objectName: "rows"
        items: [{ name: "a" }, { name: "b" }, { name: "c" }, { name: "d" }, { name: "e" },
                { name: "f" }, { name: "g" }, { name: "h" }, { name: "i" }, { name: "j" }]
    }
    ReorderableList {
        id: list
        objectName: "list"
        anchors.fill: parent
        sorting: true
        model: rows
        moved: function(from, to) { parent.calls += 1; rows.move(from, to); }
        delegate: ListItem {
            required property int index
            required property string name
            objectName: "row-" + name
            SortableItem.index: index
            ItemPositionProvider.position: index === 0 ? ItemPositionProvider.Start : index === 9 ? ItemPositionProvider.End : ItemPositionProvider.Middle
            title: name
            kind: ListItem.Toggle
            changed: function(v) {}
        }
    }
}
)";

// Reads the order back from the model's items property rather than from the delegates, so a check
// on it covers the data and says nothing about where rows are drawn.
QStringList names(QObject *model) {
    QStringList out;
    for (const QVariant &item : model->property("items").toList()) {
        out << item.toMap().value(QStringLiteral("name")).toString();
    }
    return out;
}

// A missing row gives null just as a missing handle does, so one assertion on the result covers
// both lookups.
QQuickItem *handleOf(QQuickItem *row) { return row ? test::findNamed(row, QStringLiteral("sortHandle")) : nullptr; }

} // namespace

// The drag is checked in three stages: while held, at release and after settling. Row a goes from
// index 0 to index 2, and a second, tiny drag must then leave the callback count alone.
TEST(Sortable, DraggingAHandleMovesTheModelOnceWhereTheRowIsDropped) {
    test::ClockScene scene(QSize(320, 300), kList);
    ASSERT_TRUE(scene.root);
    scene.runTo(1.0);
    auto *model = scene.item<ReorderableListModel>("rows");
    // Counts rowsMoved alone. A model that reordered its rows by a reset would leave this at 0
    // even with the right final order.
    QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
    QQuickItem *rowA = test::findNamed(scene.root, QStringLiteral("row-a"));
    QQuickItem *handle = handleOf(rowA);
    ASSERT_TRUE(handle);
    QQuickItem *rowB = test::findNamed(scene.root, QStringLiteral("row-b"));
    const double rowHeight = rowA->height();

    QQuickWindow *window = scene.harness.window();
    // This point inside the handle is the base for the later offsets, so the row's travel equals
    // the offset added to it.
    const QPoint start = handle->mapToScene(QPointF(24, 24)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // Five steps of 0.45 row heights end at 2.25 heights. Row a started at place 0, so it now lies
    // nearest to place 2, clear of the halfway points at 1.5 and 2.5.
    for (int step = 1; step <= 5; ++step) {
        QTest::mouseMove(window, start + QPoint(0, int(step * rowHeight * 0.45)));
    }
    scene.at(scene.now + 1.0 / 60);
    // Lifted over the third row's place: the two rows it passed open the
    // gap, nothing is moved yet.
    EXPECT_EQ(moves.count(), 0);
    // Row b rested one row height down. At scene y 0 it has taken the first place on screen while
    // the model still lists it second.
    EXPECT_NEAR(rowB->mapToScene(QPointF(0, 0)).y(), 0, 0.5);
    // The lift is animated on the test clock, so the scale of 1.02 is read after 0.3 s rather than
    // right after the press.
    scene.runTo(scene.now + 0.3);
    EXPECT_NEAR(rowA->scale(), 1.02, 1e-6);

    // Released at the same offset as the last move, so the release itself adds no travel and the
    // drop place stays 2.
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, int(5 * rowHeight * 0.45)));
    // Read before the clock moves on: the callback and the model's move have to happen while the
    // release is handled, not at the end of an animation.
    EXPECT_EQ(scene.root->property("calls").toInt(), 1);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(names(model), (QStringList{"b", "c", "a", "d", "e", "f", "g", "h", "i", "j"}));
    // The same delegate, now in its new place, settles back to its size.
    EXPECT_EQ(test::findNamed(scene.root, QStringLiteral("row-a")), rowA);
    scene.runTo(scene.now + 0.3);
    // Index 2 with nothing scrolled means two row heights from the top.
    EXPECT_NEAR(rowA->y(), 2 * rowHeight, 0.5);
    EXPECT_DOUBLE_EQ(rowA->scale(), 1.0);

    // A drag that ends where it started reports nothing.
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // Row b now holds the first place, so the same start point takes hold of its handle. The
    // pointer goes 6 pixels down and back to 2, far less than half a row.
    QTest::mouseMove(window, start + QPoint(0, 6));
    QTest::mouseMove(window, start + QPoint(0, 2));
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, 2));
    // Still the 1 from the first drag, as the counter is not reset between the two.
    EXPECT_EQ(scene.root->property("calls").toInt(), 1);
}

// One table of keys drives a single scene, so each step starts from the state the step before it
// left behind. Inserting or reordering steps changes the expectations of those that follow.
TEST(Sortable, TheKeyboardLiftsARowAndEachArrowMovesItOnce) {
    test::ClockScene scene(QSize(320, 300), kList);
    scene.runTo(1.0);
    auto *model = scene.item<ReorderableListModel>("rows");
    QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
    QQuickWindow *window = scene.harness.window();
    QQuickItem *handle = handleOf(test::findNamed(scene.root, QStringLiteral("row-b")));
    ASSERT_TRUE(handle);
    handle->forceActiveFocus(Qt::TabFocusReason);

    // What must hold after the key: moves is the running total since the spy was made, not the
    // number for this key, and order is the row names joined into one string.
    struct Step {
        Qt::Key key;
        int moves;
        const char *order;
        bool lifted;
    };
    // Row b starts at index 1. Down takes it to 2 and then 3, Left changes nothing, and Up brings
    // it back to 2 as the third move. Escape puts it down where it is: the order stays acbd and
    // the total stays 3, so earlier moves are not undone.
    const Step steps[] = {
        {Qt::Key_Space, 0, "abcdefghij", true}, {Qt::Key_Down, 1, "acbdefghij", true},
        {Qt::Key_Down, 2, "acdbefghij", true},  {Qt::Key_Left, 2, "acdbefghij", true},
        {Qt::Key_Up, 3, "acbdefghij", true},    {Qt::Key_Escape, 3, "acbdefghij", false},
        {Qt::Key_Up, 3, "acbdefghij", false}, // not lifted: the arrow goes on
    };
    for (const Step &step : steps) {
        QTest::keyClick(window, step.key);
        EXPECT_EQ(moves.count(), step.moves) << step.order;
        EXPECT_EQ(names(model).join(QString()), QString::fromLatin1(step.order));
        // The handle was looked up once before the loop. Reading it after a move relies on the row
        // keeping its delegate.
        EXPECT_EQ(handle->property("lifted").toBool(), step.lifted) << step.order;
        // The moved row keeps its delegate and its focus.
        if (step.lifted) {
            EXPECT_TRUE(handle->hasActiveFocus()) << step.order;
        }
    }

    // The first row lifted: Arrow Up is handled and moves nothing.
    QQuickItem *first = handleOf(test::findNamed(scene.root, QStringLiteral("row-a")));
    // Row a is still at index 0, since the steps above moved b among the places after it. Return
    // lifts here where the table used Space, and the total of 3 carries over.
    first->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(moves.count(), 3);
    EXPECT_TRUE(first->property("lifted").toBool());
}

// The pointer stops near the bottom edge and sends no further events, so the scrolling that
// follows has to come from the clock. The drop must then count the scrolled distance as well as
// the pointer's travel.
TEST(Sortable, ADraggedRowAtTheBottomEdgeScrollsTheListOnTheClock) {
    test::ClockScene scene(QSize(320, 300), kList);
    scene.runTo(1.0);
    QQuickItem *list = scene.item("list");
    QQuickItem *rowB = test::findNamed(scene.root, QStringLiteral("row-b"));
    QQuickItem *handle = handleOf(rowB);
    ASSERT_TRUE(handle);
    QQuickWindow *window = scene.harness.window();
    const QPoint start = handle->mapToScene(QPointF(24, 24)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QTest::mouseMove(window, QPoint(start.x(), 150));
    // Four pixels above the lower edge of the 300 high window. No clock time passes between the
    // moves and the next check, so the content must still be at 0.
    QTest::mouseMove(window, QPoint(start.x(), 296));
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 0);
    scene.runTo(scene.now + 0.5);
    const double scrolled = list->property("contentY").toDouble();
    EXPECT_GT(scrolled, 100);
    // To the end and no further.
    scene.runTo(scene.now + 3.0);
    // The largest contentY that still fills the view. The extra three seconds would show up as a
    // larger value if scrolling ran past it.
    const double end = list->property("contentHeight").toDouble() - list->height();
    EXPECT_NEAR(list->property("contentY").toDouble(), end, 0.5);
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(start.x(), 296));
    auto *model = scene.item<ReorderableListModel>("rows");
    // The pointer travelled less than one window height, yet b goes from index 1 to the last
    // place, because the list moved beneath it.
    EXPECT_EQ(names(model).last(), QStringLiteral("b"));
}

// Needs no window: the values follow from the sorting direction and the progress value alone. Both
// directions must agree at 0 and 1, so that switching direction at rest causes no jump, while in
// between each may follow its own curve.
TEST(Sortable, TheTrailingSlotMorphAgreesAtRestAndTheHandleOvershootsOnTheWayIn) {
    SortSlotProgress slot;
    for (const bool sorting : {true, false}) {
        slot.setSorting(sorting);
        slot.setValue(0);
        EXPECT_DOUBLE_EQ(slot.widthProgress(), 0);
        EXPECT_DOUBLE_EQ(slot.trailingScale(), 1);
        EXPECT_DOUBLE_EQ(slot.handleProgress(), 0);
        slot.setValue(1);
        EXPECT_NEAR(slot.widthProgress(), 1, 1e-9);
        EXPECT_NEAR(slot.trailingScale(), 0, 1e-9);
        EXPECT_DOUBLE_EQ(slot.handleProgress(), 1);
    }
    // Entering: the slot is wide after half the time, the trailing gone
    // after a fifth; the handle's spring passes 1 before it settles.
    slot.setSorting(true);
    slot.setValue(0.5);
    EXPECT_NEAR(slot.widthProgress(), 1, 1e-9);
    slot.setValue(0.2);
    EXPECT_NEAR(slot.trailingScale(), 0, 1e-9);
    double peak = 0;
    // Samples 0.01 to 0.99 and leaves out the ends, where handleProgress is exactly 0 or 1 and
    // could not show the overshoot.
    for (int i = 1; i < 100; ++i) {
        slot.setValue(i / 100.0);
        peak = std::max(peak, slot.handleProgress());
    }
    EXPECT_GT(peak, 1.0);
    // Leaving: the handle is out after 0.45 of the value's fall.
    slot.setSorting(false);
    // When leaving, the value falls from 1 to 0, so 0.45 of the fall is 1 - 0.45 = 0.55.
    slot.setValue(0.55);
    EXPECT_NEAR(slot.handleProgress(), 0, 1e-9);
}

// ------------------------------------------------------------ context menu

namespace {

// A page of the root navigator holding `body`.
QByteArray onPage(const QByteArray &body) {
    // The body is pasted into the same QML document, inside the page component, so it can bind to
    // scene.items and scene.sorting. Setting those properties on the root from C++ then reaches
    // the controls on the page.
    return R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Controls
Item {
    id: scene
    width: 320; height: 240
    ViewScope.isMobile: false
    property var items: [{ label: "Edit", action: function() {} }, { label: "Delete", action: function() {} }]
    property bool sorting: false
    Navigator {
        objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Item { )" +
           body + R"( } }
    }
}
)";
}

// The region sets no height. The expected rectangle of 280 by 56 in the opening test therefore
// rests on the height of the list item within it.
const QByteArray kRegion = onPage(R"(
        ContextMenuRegion {
            x: 20; y: 40; width: 280
            menuItems: scene.items
            ListItem { objectName: "row"; width: 280; title: "Profile"; tapped: function() {} }
        })");

// Null means that the navigator's current route is not a popup, but also that no navigator was
// found. A check for no popup is therefore worth most beside one that sees a popup in the same
// kind of scene.
navigation::CommonPopupRoute *popupOf(const test::ClockScene &scene) {
    auto *navigator = scene.item<navigation::Navigator>("nav");
    return navigator ? qobject_cast<navigation::CommonPopupRoute *>(navigator->current()) : nullptr;
}

} // namespace

TEST(ContextMenu, OpensByRightClickAtThePointerAndByMenuKeyOrShiftF10AtTheBottomLeft) {
    struct Case {
        const char *name;
        std::function<void(QQuickWindow *)> act;
        bool opens;
        QPointF at;
        bool avoids;
    };
    // The region starts at (20, 40) and is 56 high, so its bottom left corner is (20, 40 + 56) =
    // (20, 96). The keyboard cases expect the menu there and the right click expects it at the
    // pointer.
    const Case cases[] = {
        {"right click", [](QQuickWindow *w) { QTest::mouseClick(w, Qt::RightButton, {}, QPoint(100, 60)); }, true,
         QPointF(100, 60), false},
        {"menu key", [](QQuickWindow *w) { QTest::keyClick(w, Qt::Key_Menu); }, true, QPointF(20, 96), true},
        {"shift f10", [](QQuickWindow *w) { QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier); }, true,
         QPointF(20, 96), true},
        {"f10 alone", [](QQuickWindow *w) { QTest::keyClick(w, Qt::Key_F10); }, false, QPointF(), false},
        {"left click", [](QQuickWindow *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(100, 60)); }, false,
         QPointF(), false},
    };
    // A fresh scene for each case keeps a menu opened by one from being seen by the next.
    for (const Case &c : cases) {
        test::ClockScene scene(QSize(320, 240), kRegion);
        ASSERT_TRUE(scene.root);
        scene.runTo(0.5);
        QQuickItem *row = test::findNamed(scene.root, QStringLiteral("row"));
        ASSERT_TRUE(row);
        // Key events go to the focused item, so without this the keyboard cases would not reach
        // the row inside the region.
        row->forceActiveFocus(Qt::TabFocusReason);
        c.act(scene.harness.window());
        scene.runTo(1.0);
        navigation::CommonPopupRoute *popup = popupOf(scene);
        EXPECT_EQ(popup != nullptr, c.opens) << c.name;
        // Ends the cases that must not open, and also keeps a failed opening from dereferencing
        // null below.
        if (!popup) {
            continue;
        }
        EXPECT_EQ(popup->anchorRect(), QRectF(c.at, QSizeF(0, 0))) << c.name;
        EXPECT_EQ(popup->placementValue(), int(navigation::PopupPlacement::BelowPoint)) << c.name;
        EXPECT_EQ(popup->hasAvoid(), c.avoids) << c.name;
        if (c.avoids) {
            // With the keyboard the popup is given the whole region to avoid, whereas a right
            // click gives it a bare point.
            EXPECT_EQ(popup->avoid(), QRectF(20, 40, 280, 56)) << c.name;
        }
    }
}

TEST(ContextMenu, ARegionWhoseItemsGoClosesItsMenuAndOpensNothingMore) {
    test::ClockScene scene(QSize(320, 240), kRegion);
    scene.runTo(0.5);
    QQuickWindow *window = scene.harness.window();
    test::findNamed(scene.root, QStringLiteral("row"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Menu);
    scene.runTo(1.0);
    // Without an open menu here, the later check that it has closed would pass for nothing.
    ASSERT_TRUE(popupOf(scene));
    // The region's menuItems is bound to this property, so the empty list reaches it while its
    // menu is open.
    scene.root->setProperty("items", QVariantList{});
    scene.runTo(2.0);
    EXPECT_FALSE(popupOf(scene));
    // The same point opens a menu in the test above while there are items.
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(100, 60));
    scene.runTo(2.5);
    EXPECT_FALSE(popupOf(scene));
}

TEST(ContextMenu, SortModeOfTheRowsListSilencesItsRegion) {
    // A plain count of 2 serves as the model, since nothing is reordered here. Each delegate is
    // itself a region, and sorting reaches it through the list, not through a property of its own.
    test::ClockScene scene(QSize(320, 240), onPage(R"(
        ReorderableList {
            anchors.fill: parent
            model: 2
            sorting: scene.sorting
            delegate: ContextMenuRegion {
                required property int index
                width: 320
                SortableItem.index: index
                menuItems: scene.items
                ListItem { width: 320; title: "Row"; tapped: function() {} }
            }
        })"));
    scene.runTo(0.5);
    QQuickWindow *window = scene.harness.window();
    scene.root->setProperty("sorting", true);
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(100, 20));
    scene.runTo(1.0);
    EXPECT_FALSE(popupOf(scene));
    // The same click at the same point must now open the menu, which shows that the silence before
    // came from sort mode and not from a click that missed the row.
    scene.root->setProperty("sorting", false);
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(100, 20));
    scene.runTo(1.5);
    EXPECT_TRUE(popupOf(scene));
}
