// The scope mechanism through SurfaceScope: inheritance down the item tree,
// notification only on a real change, re-resolution on re-parenting and
// when a publisher comes or goes.
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/logical_tree.h"
#include "veltrin/ui/scope.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {
// Passing true creates the attached object when the QML did not, which lets the tests publish on
// items such as mid, plain and layer that declare no scope.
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

    // The leaf publishes nothing itself; its binding finds Card two items up, past mid, which has
    // no level either.
    EXPECT_EQ(leaf->property("seen").toInt(), SurfaceScope::Card);
    // Raising goes one step along Page, Card, Block, Inset as far as the checks here show: Card
    // gives Block, and with no scope Page gives Card.
    EXPECT_EQ(leaf->property("raised").toInt(), SurfaceScope::Block);
    // No scope above: page, raised to card.
    EXPECT_EQ(free->property("seen").toInt(), SurfaceScope::Page);
    EXPECT_EQ(free->property("raised").toInt(), SurfaceScope::Card);

    // The spy sits on the reader, not the publisher, and its count is never cleared: 0 after the
    // equal value, 1 after the real change.
    QSignalSpy leafChanges(scopeOf(leaf), &SurfaceScope::levelChanged);
    scopeOf(card)->setLevel(SurfaceScope::Card);
    EXPECT_EQ(leafChanges.count(), 0) << "an equal value tells nobody";
    scopeOf(card)->setLevel(SurfaceScope::Block);
    EXPECT_EQ(leafChanges.count(), 1);
    EXPECT_EQ(leaf->property("seen").toInt(), SurfaceScope::Block);

    // Moved under the inset scope: the nearest publisher is now that one.
    mid->setParentItem(inset);
    EXPECT_EQ(leaf->property("seen").toInt(), SurfaceScope::Inset);
    // Inset is the top: raised, it stays Inset.
    EXPECT_EQ(leaf->property("raised").toInt(), SurfaceScope::Inset);
    // The card really changes here, from Block back to Card, so a link left over from before the
    // move would show up in the leaf.
    scopeOf(card)->setLevel(SurfaceScope::Card);
    EXPECT_EQ(leaf->property("seen").toInt(), SurfaceScope::Inset) << "the old publisher no longer reaches it";

    // A publisher appearing above, then leaving.
    scopeOf(plain)->setLevel(SurfaceScope::Block);
    EXPECT_EQ(free->property("seen").toInt(), SurfaceScope::Block);
    // Resetting withdraws the level instead of publishing another one, so the look-up passes this
    // item and, finding nothing above, ends at Page.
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

    // Passing false creates nothing: the object exists because the QML binding already used it,
    // and the spy must watch that very one.
    auto *reader = qobject_cast<ElevatedSurface *>(qmlAttachedPropertiesObject<ElevatedSurface>(content, false));
    ASSERT_TRUE(reader);
    QSignalSpy told(reader, &ElevatedSurface::isInChanged);
    // Turning the marker off emits nothing to readers, so a binding on isIn is not re-evaluated.
    // Code that needs the present state has to call isIn() again, as the last check does.
    qobject_cast<ElevatedSurface *>(qmlAttachedPropertiesObject<ElevatedSurface>(sheet, false))->setActive(false);
    EXPECT_EQ(told.count(), 0) << "the marker never makes its readers rebuild";
    EXPECT_FALSE(reader->isIn()) << "a fresh look-up sees the change";
}

// Where a reader's nearest publisher changes without the reader's own path
// being re-parented: a publisher appearing between it and its publisher, a
// publisher moved elsewhere with its subtree, a publisher destroyed, and
// content that logically sits somewhere else than where it is drawn (as a
// served glass pane's content does). Each case starts from the same tree.
TEST(SurfaceScope, ReadersFollowPublishersAndTheLogicalTree) {
    // Two branches: a > p > mid > leaf and b > layer > content > inner. At the start a publishes
    // Block, p Card and b Inset; mid and layer publish nothing.
    struct Tree {
        QQuickItem *a, *p, *mid, *leaf, *b, *layer, *content, *inner;
        // Read through the QML property, so a case passes only if the change also reached the
        // binding, not just a fresh look-up.
        int leafSees() const { return leaf->property("seen").toInt(); }
        int innerSees() const { return inner->property("seen").toInt(); }
    };
    struct Case {
        const char *name;
        std::function<void(Tree &)> run;
    };
    const Case cases[] = {
        {"a publisher appears between the reader and its publisher",
         [](Tree &t) {
             scopeOf(t.mid)->setLevel(SurfaceScope::Inset);
             EXPECT_EQ(t.leafSees(), SurfaceScope::Inset);
             // Removing a publisher further up must not disturb a reader that has a nearer one.
             scopeOf(t.p)->resetLevel();
             EXPECT_EQ(t.leafSees(), SurfaceScope::Inset) << "the nearer publisher still holds";
             // With mid and p both withdrawn the look-up climbs to a, hence Block.
             scopeOf(t.mid)->resetLevel();
             EXPECT_EQ(t.leafSees(), SurfaceScope::Block);
         }},
        {"a publisher moved elsewhere takes its readers along",
         [](Tree &t) {
             // Everything under p moves with it, so the leaf keeps reading Card from p although b,
             // now above, publishes Inset.
             t.p->setParentItem(t.b);
             EXPECT_EQ(t.leafSees(), SurfaceScope::Card);
             // Only now does the new place matter: the next publisher up is b with Inset; a still
             // giving Block would mean the old path was kept.
             scopeOf(t.p)->resetLevel();
             EXPECT_EQ(t.leafSees(), SurfaceScope::Inset) << "the publisher above its new place";
         }},
        {"content drawn elsewhere reads the publisher it logically sits in",
         [](Tree &t) {
             // The content stays drawn under layer in b's branch, but the look-up now goes from
             // content to p and finds Card in place of Inset.
             setLogicalParent(t.content, t.p);
             EXPECT_EQ(t.innerSees(), SurfaceScope::Card);
             // A later change has to travel over the logical link too, not only the first
             // resolution.
             scopeOf(t.p)->setLevel(SurfaceScope::Block);
             EXPECT_EQ(t.innerSees(), SurfaceScope::Block);
             // A null logical parent removes the link, and the look-up follows the drawn tree
             // again up to b.
             setLogicalParent(t.content, nullptr);
             EXPECT_EQ(t.innerSees(), SurfaceScope::Inset) << "back where it is drawn";
         }},
        {"a destroyed publisher lets its readers fall back",
         [](Tree &t) {
             setLogicalParent(t.content, t.p);
             ASSERT_EQ(t.innerSees(), SurfaceScope::Card);
             // This also destroys mid and leaf, which p owns, so leafSees() must not be called
             // afterwards. The content belongs to layer and survives; its link to p is gone and it
             // reads b's Inset.
             delete t.p;
             EXPECT_EQ(t.innerSees(), SurfaceScope::Inset);
         }},
        {"a publisher appearing above logically moved content reaches it",
         [](Tree &t) {
             setLogicalParent(t.content, t.mid);
             ASSERT_EQ(t.innerSees(), SurfaceScope::Card);
             // mid published nothing when the content was linked to it, so the reader was served
             // by p. It must still learn of a nearer publisher that appears later on its logical
             // path.
             scopeOf(t.mid)->setLevel(SurfaceScope::Block);
             EXPECT_EQ(t.innerSees(), SurfaceScope::Block);
         }},
        {"a publisher where moved content is only drawn does not reach it",
         [](Tree &t) {
             setLogicalParent(t.content, t.a);
             ASSERT_EQ(t.innerSees(), SurfaceScope::Block);
             // layer is the content's drawn parent and would be the nearest publisher there, but
             // the logical path leads to a and skips it.
             scopeOf(t.layer)->setLevel(SurfaceScope::Card);
             EXPECT_EQ(t.innerSees(), SurfaceScope::Block);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, since the cases move, reset and even delete items.
        test::ViewHarness harness;
        QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    Item {
        objectName: "a"; SurfaceScope.level: SurfaceScope.Block
        Item {
            objectName: "p"; SurfaceScope.level: SurfaceScope.Card
            Item {
                objectName: "mid"
                Item { objectName: "leaf"; property int seen: SurfaceScope.level }
            }
        }
    }
    Item {
        objectName: "b"; SurfaceScope.level: SurfaceScope.Inset
        Item {
            objectName: "layer"
            Item {
                objectName: "content"
                Item { objectName: "inner"; property int seen: SurfaceScope.level }
            }
        }
    }
}
)");
        ASSERT_TRUE(root);
        const auto find = [root](const char *name) { return root->findChild<QQuickItem *>(QString::fromLatin1(name)); };
        // The order must match the members of Tree; they share one type, so a swapped pair would
        // still compile.
        Tree tree{find("a"), find("p"),     find("mid"),     find("leaf"),
                  find("b"), find("layer"), find("content"), find("inner")};
        // Confirms the starting point every case counts on: p's Card for the leaf, b's Inset for
        // the inner item. A mismatch ends the whole test, while a failed ASSERT inside a case
        // leaves only that case's lambda.
        ASSERT_EQ(tree.leafSees(), SurfaceScope::Card);
        ASSERT_EQ(tree.innerSees(), SurfaceScope::Inset);
        c.run(tree);
        // Three cases leave a logical parent set. It is cleared while the content still exists,
        // before the harness goes out of scope.
        setLogicalParent(tree.content, nullptr);
    }
}
