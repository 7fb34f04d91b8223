// The scope mechanism through SurfaceScope: inheritance down the item tree,
// notification only on a real change, re-resolution on re-parenting and
// when a publisher comes or goes.
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/scope.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {
SurfaceScope *scopeOf(QQuickItem *item) {
    return qobject_cast<SurfaceScope *>(qmlAttachedPropertiesObject<SurfaceScope>(item, true));
}
} // namespace

TEST(SurfaceScope, InheritsNotifiesAndFollowsReparenting) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    Item {
        objectName: "card"
        SurfaceScope.level: SurfaceScope.Card
        Item {
            objectName: "mid"
            Item { objectName: "leaf"; property int seen: SurfaceScope.level; property int raised: SurfaceScope.raisedLevel }
        }
    }
    Item { objectName: "inset"; SurfaceScope.level: SurfaceScope.Inset }
    Item {
        objectName: "plain"
        Item { objectName: "free"; property int seen: SurfaceScope.level; property int raised: SurfaceScope.raisedLevel }
    }
}
)");
    ASSERT_TRUE(root);
    auto *card = root->findChild<QQuickItem *>(QStringLiteral("card"));
    auto *mid = root->findChild<QQuickItem *>(QStringLiteral("mid"));
    auto *leaf = root->findChild<QQuickItem *>(QStringLiteral("leaf"));
    auto *inset = root->findChild<QQuickItem *>(QStringLiteral("inset"));
    auto *plain = root->findChild<QQuickItem *>(QStringLiteral("plain"));
    auto *free = root->findChild<QQuickItem *>(QStringLiteral("free"));

    EXPECT_EQ(leaf->property("seen").toInt(), SurfaceScope::Card);
    EXPECT_EQ(leaf->property("raised").toInt(), SurfaceScope::Block);
    // No scope above: page, raised to card.
    EXPECT_EQ(free->property("seen").toInt(), SurfaceScope::Page);
    EXPECT_EQ(free->property("raised").toInt(), SurfaceScope::Card);

    QSignalSpy leafChanges(scopeOf(leaf), &SurfaceScope::levelChanged);
    scopeOf(card)->setLevel(SurfaceScope::Card);
    EXPECT_EQ(leafChanges.count(), 0) << "an equal value tells nobody";
    scopeOf(card)->setLevel(SurfaceScope::Block);
    EXPECT_EQ(leafChanges.count(), 1);
    EXPECT_EQ(leaf->property("seen").toInt(), SurfaceScope::Block);

    // Moved under the inset scope: the nearest publisher is now that one.
    mid->setParentItem(inset);
    EXPECT_EQ(leaf->property("seen").toInt(), SurfaceScope::Inset);
    EXPECT_EQ(leaf->property("raised").toInt(), SurfaceScope::Inset);
    scopeOf(card)->setLevel(SurfaceScope::Card);
    EXPECT_EQ(leaf->property("seen").toInt(), SurfaceScope::Inset) << "the old publisher no longer reaches it";

    // A publisher appearing above, then leaving.
    scopeOf(plain)->setLevel(SurfaceScope::Block);
    EXPECT_EQ(free->property("seen").toInt(), SurfaceScope::Block);
    scopeOf(plain)->resetLevel();
    EXPECT_EQ(free->property("seen").toInt(), SurfaceScope::Page);
}

TEST(ElevatedSurface, IsInWithoutNotifying) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    Item {
        objectName: "sheet"
        ElevatedSurface.active: true
        Item { objectName: "content"; property bool inside: ElevatedSurface.isIn }
    }
    Item { objectName: "page"; property bool inside: ElevatedSurface.isIn }
}
)");
    ASSERT_TRUE(root);
    auto *sheet = root->findChild<QQuickItem *>(QStringLiteral("sheet"));
    auto *content = root->findChild<QQuickItem *>(QStringLiteral("content"));
    auto *page = root->findChild<QQuickItem *>(QStringLiteral("page"));
    EXPECT_TRUE(content->property("inside").toBool());
    EXPECT_FALSE(page->property("inside").toBool());

    auto *reader = qobject_cast<ElevatedSurface *>(qmlAttachedPropertiesObject<ElevatedSurface>(content, false));
    ASSERT_TRUE(reader);
    QSignalSpy told(reader, &ElevatedSurface::isInChanged);
    qobject_cast<ElevatedSurface *>(qmlAttachedPropertiesObject<ElevatedSurface>(sheet, false))->setActive(false);
    EXPECT_EQ(told.count(), 0) << "the marker never makes its readers rebuild";
    EXPECT_FALSE(reader->isIn()) << "a fresh look-up sees the change";
}
