// Reordering rows in a real window on the clock's test time: a row dragged
// by its handle and a row moved with the keyboard each move the model once
// (through beginMoveRows, so the delegates stay); the view scrolls while a
// dragged row reaches past its edge; the trailing slot's morph values; the
// context menu region's right click, Menu key and Shift+F10, and its silence
// without items or in sort mode.
#include "tests/support/view/clock_scene.h"
#include "veltrin/controls/sortable.h"

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::controls::ReorderableListModel;
using veltrin::controls::SortSlotProgress;

namespace {

const QByteArray kList = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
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

QStringList names(QObject *model) {
    QStringList out;
    for (const QVariant &item : model->property("items").toList()) {
        out << item.toMap().value(QStringLiteral("name")).toString();
    }
    return out;
}

// Loaded items are found through the item tree.
QQuickItem *findItem(QQuickItem *item, const QString &name) {
    if (!item || item->objectName() == name) {
        return item;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

QQuickItem *handleOf(QQuickItem *row) { return row ? findItem(row, QStringLiteral("sortHandle")) : nullptr; }

} // namespace

TEST(Sortable, DraggingAHandleMovesTheModelOnceWhereTheRowIsDropped) {
    test::ClockScene scene(QSize(320, 300), kList);
    ASSERT_TRUE(scene.root);
    scene.runTo(1.0);
    auto *model = scene.item<ReorderableListModel>("rows");
    QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
    QQuickItem *rowA = findItem(scene.root, QStringLiteral("row-a"));
    QQuickItem *handle = handleOf(rowA);
    ASSERT_TRUE(handle);
    QQuickItem *rowB = findItem(scene.root, QStringLiteral("row-b"));
    const double rowHeight = rowA->height();

    QQuickWindow *window = scene.harness.window();
    const QPoint start = handle->mapToScene(QPointF(24, 24)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 5; ++step) {
        QTest::mouseMove(window, start + QPoint(0, int(step * rowHeight * 0.45)));
    }
    scene.at(scene.now + 1.0 / 60);
    // Lifted over the third row's place: the two rows it passed open the
    // gap, nothing is moved yet.
    EXPECT_EQ(moves.count(), 0);
    EXPECT_NEAR(rowB->mapToScene(QPointF(0, 0)).y(), 0, 0.5);
    scene.runTo(scene.now + 0.3);
    EXPECT_NEAR(rowA->scale(), 1.02, 1e-6);

    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, int(5 * rowHeight * 0.45)));
    EXPECT_EQ(scene.root->property("calls").toInt(), 1);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(names(model), (QStringList{"b", "c", "a", "d", "e", "f", "g", "h", "i", "j"}));
    // The same delegate, now in its new place, settles back to its size.
    EXPECT_EQ(findItem(scene.root, QStringLiteral("row-a")), rowA);
    scene.runTo(scene.now + 0.3);
    EXPECT_NEAR(rowA->y(), 2 * rowHeight, 0.5);
    EXPECT_DOUBLE_EQ(rowA->scale(), 1.0);

    // A drag that ends where it started reports nothing.
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QTest::mouseMove(window, start + QPoint(0, 6));
    QTest::mouseMove(window, start + QPoint(0, 2));
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, 2));
    EXPECT_EQ(scene.root->property("calls").toInt(), 1);
}

TEST(Sortable, TheKeyboardLiftsARowAndEachArrowMovesItOnce) {
    test::ClockScene scene(QSize(320, 300), kList);
    scene.runTo(1.0);
    auto *model = scene.item<ReorderableListModel>("rows");
    QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
    QQuickWindow *window = scene.harness.window();
    QQuickItem *handle = handleOf(findItem(scene.root, QStringLiteral("row-b")));
    ASSERT_TRUE(handle);
    handle->forceActiveFocus(Qt::TabFocusReason);

    struct Step {
        Qt::Key key;
        int moves;
        const char *order;
        bool lifted;
    };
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
        EXPECT_EQ(handle->property("lifted").toBool(), step.lifted) << step.order;
        // The moved row keeps its delegate and its focus.
        if (step.lifted) {
            EXPECT_TRUE(handle->hasActiveFocus()) << step.order;
        }
    }

    // The first row lifted: Arrow Up is handled and moves nothing.
    QQuickItem *first = handleOf(findItem(scene.root, QStringLiteral("row-a")));
    first->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(moves.count(), 3);
    EXPECT_TRUE(first->property("lifted").toBool());
}

TEST(Sortable, ADraggedRowAtTheBottomEdgeScrollsTheListOnTheClock) {
    test::ClockScene scene(QSize(320, 300), kList);
    scene.runTo(1.0);
    QQuickItem *list = scene.item("list");
    QQuickItem *rowB = findItem(scene.root, QStringLiteral("row-b"));
    QQuickItem *handle = handleOf(rowB);
    ASSERT_TRUE(handle);
    QQuickWindow *window = scene.harness.window();
    const QPoint start = handle->mapToScene(QPointF(24, 24)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QTest::mouseMove(window, QPoint(start.x(), 150));
    QTest::mouseMove(window, QPoint(start.x(), 296));
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 0);
    scene.runTo(scene.now + 0.5);
    const double scrolled = list->property("contentY").toDouble();
    EXPECT_GT(scrolled, 100);
    // To the end and no further.
    scene.runTo(scene.now + 3.0);
    const double end = list->property("contentHeight").toDouble() - list->height();
    EXPECT_NEAR(list->property("contentY").toDouble(), end, 0.5);
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(start.x(), 296));
    auto *model = scene.item<ReorderableListModel>("rows");
    EXPECT_EQ(names(model).last(), QStringLiteral("b"));
}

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
    for (int i = 1; i < 100; ++i) {
        slot.setValue(i / 100.0);
        peak = std::max(peak, slot.handleProgress());
    }
    EXPECT_GT(peak, 1.0);
    // Leaving: the handle is out after 0.45 of the value's fall.
    slot.setSorting(false);
    slot.setValue(0.55);
    EXPECT_NEAR(slot.handleProgress(), 0, 1e-9);
}

// ------------------------------------------------------------ context menu

namespace {
const QByteArray kRegion = R"(
import QtQuick
import Veltrin.Controls
Item {
    width: 320; height: 200
    property var items: [{ label: "Edit" }, { label: "Delete" }]
    property int opened: 0
    property int closed: 0
    property point at
    property var avoided: null
    ContextMenuRegion {
        id: region
        objectName: "region"
        x: 20; y: 40
        width: 280
        menuItems: parent.items
        opener: function(position, avoid, items) {
            parent.opened += 1; parent.at = position; parent.avoided = avoid;
            return { close: function() { region.parent.closed += 1; } };
        }
        ListItem { objectName: "row"; width: 280; title: "Profile"; tapped: function() {} }
    }
}
)";
} // namespace

TEST(ContextMenu, OpensByRightClickAtThePointerAndByMenuKeyOrShiftF10AtTheBottomLeft) {
    struct Case {
        const char *name;
        std::function<void(QQuickWindow *)> act;
        int opened;
        QPointF at;
        bool avoids;
    };
    const Case cases[] = {
        {"right click", [](QQuickWindow *w) { QTest::mouseClick(w, Qt::RightButton, {}, QPoint(100, 60)); }, 1,
         QPointF(100, 60), false},
        {"menu key", [](QQuickWindow *w) { QTest::keyClick(w, Qt::Key_Menu); }, 1, QPointF(20, 96), true},
        {"shift f10", [](QQuickWindow *w) { QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier); }, 1, QPointF(20, 96),
         true},
        {"f10 alone", [](QQuickWindow *w) { QTest::keyClick(w, Qt::Key_F10); }, 0, QPointF(), false},
        {"left click", [](QQuickWindow *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(100, 60)); }, 0, QPointF(),
         false},
    };
    for (const Case &c : cases) {
        test::ClockScene scene(QSize(320, 200), kRegion);
        ASSERT_TRUE(scene.root);
        scene.item("row")->forceActiveFocus(Qt::TabFocusReason);
        c.act(scene.harness.window());
        EXPECT_EQ(scene.root->property("opened").toInt(), c.opened) << c.name;
        if (c.opened == 0) {
            continue;
        }
        EXPECT_EQ(scene.root->property("at").toPointF(), c.at) << c.name;
        const QVariant avoided = scene.root->property("avoided");
        EXPECT_EQ(!avoided.isNull() && avoided.toRectF().isValid(), c.avoids) << c.name;
        if (c.avoids) {
            EXPECT_EQ(avoided.toRectF(), QRectF(20, 40, 280, 56)) << c.name;
        }
    }
}

TEST(ContextMenu, ARegionWithoutItemsOrInSortModeOpensNothingAndClosesItsMenu) {
    test::ClockScene scene(QSize(320, 200), kRegion);
    QQuickWindow *window = scene.harness.window();
    scene.item("row")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Menu);
    ASSERT_EQ(scene.root->property("opened").toInt(), 1);
    // The items go: the open menu closes, and nothing opens any more.
    scene.root->setProperty("items", QVariantList{});
    EXPECT_EQ(scene.root->property("closed").toInt(), 1);
    QTest::keyClick(window, Qt::Key_Menu);
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(100, 60));
    EXPECT_EQ(scene.root->property("opened").toInt(), 1);
}

TEST(ContextMenu, SortModeOfTheRowsListSilencesItsRegion) {
    test::ClockScene scene(QSize(320, 200), R"(
import QtQuick
import Veltrin.Controls
Item {
    width: 320; height: 200
    property int opened: 0
    property alias sorting: list.sorting
    ReorderableList {
        id: list
        anchors.fill: parent
        model: 2
        delegate: ContextMenuRegion {
            required property int index
            width: 320
            SortableItem.index: index
            menuItems: [{ label: "Edit" }]
            opener: function() { list.parent.opened += 1; return null; }
            ListItem { objectName: "row" + parent.index; width: 320; title: "Row"; tapped: function() {} }
        }
    }
}
)");
    QQuickWindow *window = scene.harness.window();
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(100, 20));
    EXPECT_EQ(scene.root->property("opened").toInt(), 1);
    scene.root->setProperty("sorting", true);
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(100, 20));
    EXPECT_EQ(scene.root->property("opened").toInt(), 1);
}
