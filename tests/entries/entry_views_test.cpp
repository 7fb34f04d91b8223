// The animated stack and the collapsible section in a real window on the
// clock's test time: removed rows shrink where they stood and go after
// 300 ms, the group positions follow the staying rows; the section folds
// and unfolds over 240 ms building only the rows that fit while it moves.
#include "tests/support/view/clock_scene.h"
#include "veltrin/widgets/motion.h"
#include "veltrin/widgets/scopes.h"

#include <QQmlProperty>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::test;
using P = veltrin::widgets::ItemPositionProvider;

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

} // namespace

TEST(AnimatedEntries, RemovedRowsShrinkWhereTheyStoodThenGo) {
    ClockScene scene(QSize(300, 300), R"(
import QtQuick
import Veltrin.Widgets
import Veltrin.Entries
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
import Veltrin.Entries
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
