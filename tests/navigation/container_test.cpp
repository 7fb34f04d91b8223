// The container transform: a row opens into a page growing out of its
// place and closes into where the row is now, after the list scrolled.
#include "navigation_scene.h"
#include "veltrin/navigation/open_container.h"
#include "veltrin/ui/shape_item.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::navigation;
using veltrin::test::NavigationScene;

namespace {

// Searches depth first through childItems, the visual tree. The Repeater's rows are reached that
// way, while findChild follows QObject parents. The first match wins, so a name shared by all
// rows, such as "closed", needs a search that starts inside one row. Returns null when nothing
// matches.
template <typename T> T *findItem(QQuickItem *item, const QString &name) {
    if (auto *typed = qobject_cast<T *>(item); typed && item->objectName() == name) {
        return typed;
    }
    for (QQuickItem *child : item->childItems()) {
        if (T *found = findItem<T>(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Each row takes its height of 40 from the closed item, so row n starts at 40 * n and the 20 rows
// are 800 high, enough to scroll in a view of 300. The row keeps the value given to onClosed in
// result, where the test reads it.
const QByteArray kList = R"(
Flickable { objectName: "list"; anchors.fill: parent; contentHeight: column.height
    Column { id: column; width: parent.width
        Repeater { model: 20
            OpenContainer { objectName: "row" + index; width: column.width; closedRadius: 12; closedColor: "lightblue"
                property var result
                onClosed: function(value) { result = value }
                closedComponent: Component { Rectangle { objectName: "closed"; property var container
                    implicitHeight: 40; color: "transparent" } }
                openComponent: Component { Rectangle { objectName: "open"; property var container; color: "white"
                    MouseArea { objectName: "openArea"; anchors.fill: parent } } } } } } }
)";

} // namespace

TEST(Container, OpensFromARowAndClosesIntoItsCurrentPlaceAfterScrolling) {
    NavigationScene scene(true, "", kList);
    auto *row = findItem<OpenContainer>(scene.root, "row5");
    ASSERT_TRUE(row);
    QQuickItem *closed = row->closedItem();
    ASSERT_TRUE(closed);
    // Mapped to the navigator, the space in which the route's frameRect is given. Row 5 starts at
    // 5 * 40 = 200.
    const QRectF place = row->mapRectToItem(scene.navigator, QRectF(0, 0, row->width(), row->height()));
    EXPECT_EQ(place, QRectF(0, 200, 400, 40));

    RouteResult *result = row->open();
    ASSERT_TRUE(result);
    auto *route = qobject_cast<OpenContainerRoute *>(scene.navigator->current());
    ASSERT_TRUE(route);
    // QPointers turn null when their object is deleted, which the end of the test relies on.
    const QPointer<QQuickItem> transition = route->transition();
    const QPointer<QQuickItem> page = findItem<QQuickItem>(route->transition(), "open");
    ASSERT_TRUE(page);
    // The row's place is held, the row itself is in the route.
    EXPECT_TRUE(row->holdsPlace());
    EXPECT_EQ(row->implicitHeight(), 40);
    // The closed item itself is moved into the transition, not copied, so the row has to keep its
    // height of 40 without it or the rows below would move up.
    EXPECT_EQ(closed->parentItem(), route->transition()->closedSlot());
    scene.frames(3);
    // Rendering frames does not advance the scene's clock, so the transition still stands at its
    // start, exactly over the row.
    EXPECT_EQ(route->transition()->frameRect(), place);

    // Before a fifth of the way the page takes no taps.
    scene.at(0.03);
    // The opening takes 0.3 s, so 0.03 is a tenth of the way, and 0.15 below is half.
    EXPECT_FALSE(route->transition()->openSlot()->isEnabled());
    scene.at(0.15);
    const QRectF growing = route->transition()->frameRect();
    EXPECT_LT(growing.y(), place.y());
    EXPECT_GT(growing.height(), place.height());
    EXPECT_LT(route->transition()->fill()->radius(), 12);
    EXPECT_GT(route->transition()->fill()->radius(), 0);
    EXPECT_TRUE(route->transition()->openSlot()->isEnabled());
    scene.at(0.3);
    EXPECT_TRUE(route->settled());
    EXPECT_EQ(route->transition()->frameRect(), QRectF(0, 0, 400, 300));

    // The list scrolls while the page is open; closing runs into the new
    // place.
    auto *list = findItem<QQuickItem>(scene.root, "list");
    list->setProperty("contentY", 80);
    // The row is now at 200 - 80 = 120. The close has to measure it again, as the place taken at
    // the opening is out of date.
    route->closeContainer(QStringLiteral("picked"));
    scene.frames(2);
    const QRectF now = QRectF(0, 120, 400, 40);
    ASSERT_TRUE(route->closedRect());
    EXPECT_EQ(*route->closedRect(), now);
    // Closing began at 0.3, so this is half way back and 0.6 is the end.
    scene.at(0.45);
    const QRectF shrinking = route->transition()->frameRect();
    EXPECT_GT(shrinking.height(), now.height());
    EXPECT_LT(shrinking.height(), 300);
    scene.at(0.6);
    scene.frames(2);
    EXPECT_EQ(scene.navigator->depth(), 1);
    EXPECT_EQ(closed->parentItem(), row);
    EXPECT_FALSE(row->holdsPlace());
    EXPECT_TRUE(closed->isVisible());
    EXPECT_TRUE(result->done());
    EXPECT_EQ(row->property("result").toString(), "picked");
    // The transition and the page go with the route.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(transition);
    EXPECT_FALSE(page);
}

TEST(Container, ARowOutOfTheTreeGrowsFromTheWholeBox) {
    NavigationScene scene(true, "", kList);
    auto *row = findItem<OpenContainer>(scene.root, "row2");
    ASSERT_TRUE(row);
    // The route is made by hand so that the row can leave the tree between construction and push.
    // With no place to measure, closedRect stays empty and the frame starts at the full 400 by
    // 300.
    auto *route = new OpenContainerRoute(row);
    row->setParentItem(nullptr);
    scene.navigator->push(route);
    scene.frames(2);
    EXPECT_FALSE(route->closedRect());
    EXPECT_EQ(route->transition()->frameRect(), QRectF(0, 0, 400, 300));
    scene.at(0.4);
    // Completed without the row inside: the row is hidden.
    EXPECT_FALSE(row->shown());
}

TEST(Container, ACloseDuringTheOpeningKeepsTheOpeningCurve) {
    NavigationScene scene(true, "", kList);
    auto *row = findItem<OpenContainer>(scene.root, "row5");
    row->open();
    auto *route = qobject_cast<OpenContainerRoute *>(scene.navigator->current());
    scene.frames(3);
    scene.at(0.15);
    const QRectF before = route->transition()->frameRect();
    // Closed at 0.15 of 0.3 s, half way in. This counts as an interrupted opening and not as a
    // closing, so the frame keeps to the curve it was on.
    route->closeContainer();
    scene.frames(1);
    EXPECT_TRUE(route->transitionWasInterrupted());
    EXPECT_FALSE(route->closing());
    // No jump: the frame runs back from where it stood.
    EXPECT_NEAR(route->transition()->frameRect().height(), before.height(), 2);
    // Only 0.25 s after the close, less than a full run of 0.3 s.
    scene.at(0.4);
    EXPECT_EQ(scene.navigator->depth(), 1);
}

TEST(Container, RemovingTheRouteGivesTheRowBackAfterAFrame) {
    NavigationScene scene(true, "", kList);
    auto *row = findItem<OpenContainer>(scene.root, "row5");
    QQuickItem *closed = row->closedItem();
    row->open();
    scene.frames(3);
    scene.at(0.1);
    // Removal skips the closing animation. The closed item is back in its row at once, but the
    // row's held place is checked only after two more frames.
    scene.navigator->removeRoute(scene.navigator->current());
    EXPECT_EQ(closed->parentItem(), row);
    scene.frames(2);
    EXPECT_FALSE(row->holdsPlace());
    EXPECT_TRUE(row->shown());
    EXPECT_TRUE(closed->isVisible());
}
