// The animated stack and the collapsible section in a real window on the
// clock's test time: removed rows shrink where they stood and go after
// 300 ms, the group positions follow the staying rows; the section folds
// and unfolds over 240 ms building only the rows that fit while it moves;
// inside a page's scroll view both build only the rows in view, and keep
// their rows' delegates from one change to the next.
#include "tests/support/view/clock_scene.h"
#include "veltrin/kit/motion.h"
#include "veltrin/kit/scopes.h"

#include <QPointer>
#include <QQmlProperty>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::test;
using P = veltrin::kit::ItemPositionProvider;

namespace {

QQuickItem *named(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = named(child, name))
            return found;
    return nullptr;
}

// The place the row inside a slot reads.
int positionOf(QQuickItem *slot) { return named(slot, QStringLiteral("row"))->property("place").toInt(); }

// The rows alive under `root` (their slots are named "entry:" and the key),
// once the views' released rows are deleted.
int builtRows(QQuickItem *root) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int rows = root->objectName().startsWith(QLatin1String("entry:")) ? 1 : 0;
    for (QQuickItem *child : root->childItems())
        rows += builtRows(child);
    return rows;
}

} // namespace

TEST(AnimatedEntries, RemovedRowsShrinkWhereTheyStoodThenGo) {
    ClockScene scene(QSize(300, 300), R"(
import QtQuick
import Veltrin.Kit
import Veltrin.Lists
Item {
    width: 300; height: 300
    property var keys: ["a", "b", "c"]
    AnimatedEntries {
        objectName: "stack"
        width: 300
        model: parent.keys
        delegate: Component { Rectangle { objectName: "row"; implicitHeight: 50; color: "#4060a0"; property int place: ItemPositionProvider.position } }
    }
}
)");
    ASSERT_TRUE(scene.root);
    QQuickItem *a = named(scene.root, QStringLiteral("entry:a"));
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(a->height(), 50); // no entrance for the first rows
    EXPECT_EQ(positionOf(a), P::Start);

    scene.root->setProperty("keys", QStringList{QStringLiteral("b"), QStringLiteral("c")});
    scene.at(0.15);
    a = named(scene.root, QStringLiteral("entry:a"));
    ASSERT_TRUE(a); // still there, shrinking, deaf
    EXPECT_GT(a->height(), 0);
    EXPECT_LT(a->height(), 50);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(positionOf(named(scene.root, QStringLiteral("entry:b"))), P::Start);
    EXPECT_EQ(positionOf(a), P::Start); // keeps its old place while it leaves
    scene.runTo(0.5);
    EXPECT_FALSE(named(scene.root, QStringLiteral("entry:a")));
    EXPECT_DOUBLE_EQ(named(scene.root, QStringLiteral("stack"))->height(), 100);

    // A new row enters from nothing.
    scene.root->setProperty("keys", QStringList{QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("c")});
    scene.at(0.6);
    QQuickItem *x = named(scene.root, QStringLiteral("entry:x"));
    ASSERT_TRUE(x);
    EXPECT_LT(x->height(), 50);
    scene.runTo(1.0);
    EXPECT_DOUBLE_EQ(x->height(), 50);
    EXPECT_DOUBLE_EQ(x->opacity(), 1);
    EXPECT_EQ(positionOf(x), P::Middle);
}

TEST(CollapsibleSection, FoldsAndUnfoldsBuildingOnlyTheRowsThatFit) {
    ClockScene scene(QSize(300, 900), R"(
import QtQuick
import Veltrin.Lists
Item {
    width: 300; height: 900
    property bool searching: false
    CollapsibleSection {
        objectName: "section"
        width: 300
        title: "Proxies"
        count: 200
        canFold: !parent.searching
        delegate: Component { Rectangle { implicitHeight: 48; color: "#60a040" } }
    }
}
)");
    ASSERT_TRUE(scene.root);
    QQuickItem *section = named(scene.root, QStringLiteral("section"));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->property("builtCount").toInt(), 0); // folded at rest

    QMetaObject::invokeMethod(section, "toggle");
    scene.at(0.1);
    EXPECT_TRUE(section->property("moving").toBool());
    EXPECT_EQ(section->property("builtCount").toInt(), 19); // 900 / 48 truncated, plus 1
    scene.runTo(0.4);
    EXPECT_FALSE(section->property("moving").toBool());
    EXPECT_EQ(section->property("builtCount").toInt(), 200);

    // A search makes it unfoldable: it stays open, and the header ignores taps.
    QMetaObject::invokeMethod(section, "toggle");
    scene.runTo(0.8);
    EXPECT_EQ(section->property("builtCount").toInt(), 0);
    scene.root->setProperty("searching", true);
    scene.runTo(1.2);
    EXPECT_EQ(section->property("builtCount").toInt(), 200);
    QMetaObject::invokeMethod(section, "toggle");
    scene.runTo(1.6);
    EXPECT_EQ(section->property("builtCount").toInt(), 200);
    scene.root->setProperty("searching", false); // back to the user's choice: folded
    scene.runTo(2.0);
    EXPECT_EQ(section->property("builtCount").toInt(), 0);
}

TEST(CollapsibleSection, InAScrollViewOnlyTheRowsInViewExistAndTheUnfoldsRowsStay) {
    ClockScene scene(QSize(300, 600), R"(
import QtQuick
import Veltrin.Lists
Flickable {
    width: 300; height: 600
    contentWidth: 300; contentHeight: column.height
    Column {
        id: column
        width: 300
        Rectangle { width: 300; height: 100 }
        CollapsibleSection {
            objectName: "section"
            width: 300
            title: "Proxies"
            count: 5000
            delegate: Component { Rectangle { implicitHeight: 48; color: "#60a040" } }
        }
    }
}
)");
    ASSERT_TRUE(scene.root);
    QQuickItem *section = named(scene.root, QStringLiteral("section"));
    QQuickItem *body = named(scene.root, QStringLiteral("sectionBody"));
    ASSERT_TRUE(section && body);
    EXPECT_EQ(builtRows(scene.root), 0);
    const int fit = 600 / 48 + 2;

    QMetaObject::invokeMethod(section, "toggle");
    scene.at(0.1);
    ASSERT_TRUE(section->property("moving").toBool());
    EXPECT_GT(builtRows(scene.root), 0);
    EXPECT_LE(builtRows(scene.root), fit);
    const QPointer<QQuickItem> first = named(scene.root, QStringLiteral("entry:0"));
    ASSERT_TRUE(first);
    EXPECT_LT(first->opacity(), 1); // the unfold plays on the rows in view
    scene.runTo(0.5);
    ASSERT_FALSE(section->property("moving").toBool());
    EXPECT_TRUE(first); // the same row, not built again at rest
    EXPECT_LE(builtRows(scene.root), fit);
    EXPECT_DOUBLE_EQ(body->height(), 5000 * 48); // the whole list's extent

    // Deep into the list: the rows there, where the whole list puts them.
    const qreal bodyTop = body->mapToItem(scene.root->property("contentItem").value<QQuickItem *>(), QPointF()).y();
    scene.root->setProperty("contentY", bodyTop + 2000 * 48);
    scene.at(0.6);
    QQuickItem *deep = named(scene.root, QStringLiteral("entry:2000"));
    ASSERT_TRUE(deep);
    EXPECT_NEAR(deep->mapToItem(body, QPointF()).y(), 2000 * 48, 0.5);
    EXPECT_NEAR(deep->mapToScene(QPointF()).y(), 0, 0.5);
    EXPECT_LE(builtRows(scene.root), fit);
    EXPECT_FALSE(first);

    scene.root->setProperty("contentY", 0);
    scene.at(0.7);
    QMetaObject::invokeMethod(section, "toggle");
    scene.runTo(1.2);
    EXPECT_EQ(builtRows(scene.root), 0);
}

TEST(AnimatedEntries, InAScrollViewOnlyTheRowsInViewExistAndAChangeKeepsTheOthers) {
    ClockScene scene(QSize(300, 300), R"(
import QtQuick
import Veltrin.Lists
Flickable {
    id: page
    width: 300; height: 300
    contentWidth: 300; contentHeight: stack.height
    property var keys: Array.from({ length: 1000 }, (_, i) => "k" + i)
    AnimatedEntries {
        id: stack
        objectName: "stack"
        width: 300
        model: page.keys
        delegate: Component { Rectangle { implicitHeight: 50; color: "#4060a0" } }
    }
}
)");
    ASSERT_TRUE(scene.root);
    const int fit = 300 / 50 + 2;
    EXPECT_GT(builtRows(scene.root), 0);
    EXPECT_LE(builtRows(scene.root), fit);
    EXPECT_DOUBLE_EQ(named(scene.root, QStringLiteral("stack"))->height(), 1000 * 50);
    const QPointer<QQuickItem> first = named(scene.root, QStringLiteral("entry:k0"));
    ASSERT_TRUE(first);

    // A row leaves and one enters further down: the rows in view stay.
    QStringList keys = scene.root->property("keys").toStringList();
    keys.removeAt(3);
    keys.insert(5, QStringLiteral("new"));
    scene.root->setProperty("keys", keys);
    scene.at(0.1);
    EXPECT_TRUE(first);
    ASSERT_TRUE(named(scene.root, QStringLiteral("entry:k3"))); // leaving where it stood
    scene.runTo(0.5);
    EXPECT_TRUE(first);
    EXPECT_FALSE(named(scene.root, QStringLiteral("entry:k3")));
    EXPECT_LE(builtRows(scene.root), fit);

    scene.root->setProperty("contentY", 600 * 50);
    scene.at(0.6);
    QQuickItem *deep = named(scene.root, QStringLiteral("entry:k600"));
    ASSERT_TRUE(deep);
    EXPECT_NEAR(deep->mapToScene(QPointF()).y(), 0, 0.5);
    EXPECT_LE(builtRows(scene.root), fit);
}
