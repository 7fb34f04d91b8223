// Served panes keep their place in the item tree's meaning: clipped and
// faded by their ancestors, scope reads and Tab going through the pane; and
// the host finds its panes through the registry, walking only when a pane
// or an ancestor changed. (The QML plugins are imported in glass_test.cpp.)
#include "tests/glass/glass_pixels.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/glass/liquid_glass.h"
#include "veltrin/ui/logical_tree.h"

#include <QQmlComponent>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::glass;

namespace {

// Four colour blocks and a dark stripe, as the other glass pictures use.
const QByteArray kBackdrop = R"(
    Item {
        anchors.fill: parent
        Rectangle { x: 0; y: 0; width: 80; height: 60; color: "#d03030" }
        Rectangle { x: 80; y: 0; width: 80; height: 60; color: "#30a040" }
        Rectangle { x: 0; y: 60; width: 80; height: 60; color: "#3050d0" }
        Rectangle { x: 80; y: 60; width: 80; height: 60; color: "#f0d020" }
        Rectangle { x: 70; width: 20; height: 120; color: "#202020" }
    }
)";

// Wraps the body in a 160 by 120 LiquidGlassHost, so the root that load() returns is the host
// itself and the tests cast it to LiquidGlassHost. The body is spliced straight into the host's
// braces: it may set host properties (active, SurfaceScope.level) as well as add items. It follows
// the backdrop, so its items stack above the colour blocks.
QByteArray hostScene(const QByteArray &body) {
    return "import QtQuick\nimport Veltrin.Glass\nimport Veltrin.Ui\n"
           "LiquidGlassHost {\n    width: 160; height: 120\n" +
           kBackdrop + body + "\n}\n";
}

// Renders frames until the host has captured once more after now, so a
// check after it sees what "the next frame" made of a change.
bool nextCapture(test::ViewHarness &harness, LiquidGlassHost *host) {
    // Counted from zero on every call, so captures made before the call don't satisfy the wait.
    int captures = 0;
    const QMetaObject::Connection counting =
        QObject::connect(host, &LiquidGlassHost::captured, host, [&captures] { ++captures; });
    // Asks for a frame explicitly; an idle window need not render by itself, and the wait below
    // would then run out.
    harness.window()->update();
    // False when no capture arrived in time. Callers assert on it, since checks made without a new
    // capture would read the old state.
    const bool done = harness.waitFor([&] { return captures > 0; });
    // The lambda holds a reference to the local counter, so the connection must be gone before
    // this function returns; a later capture would otherwise write to a dead variable.
    QObject::disconnect(counting);
    return done;
}

// The panes below `item` in the item tree (delegates are no QObject
// children of their view).
QList<LiquidGlass *> panesBelow(QQuickItem *item) {
    // Collects depth first, a pane ahead of the panes nested in it and siblings in childItems()
    // order. That order lets the list test take index 1 for the second card. The item must not be
    // null.
    QList<LiquidGlass *> out;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (auto *pane = qobject_cast<LiquidGlass *>(child)) {
            out.append(pane);
        }
        // Runs for panes too, not just for plain items, so a pane inside another pane's subtree is
        // also found.
        out.append(panesBelow(child));
    }
    return out;
}

} // namespace

// In host coordinates the second card starts at y 75 (list 10, delegate 60, card 5) and spans x 20
// to 140. The viewport's lower edge at 100 therefore cuts it in half, and the pixels checked are
// picked on both sides of that edge.
TEST(GlassTree, AGlassCardHalfOutsideAListsViewportIsCutToIt) {
    test::ViewHarness harness;
    // The list's viewport ends at y 100; the second card reaches to 125.
    QQuickItem *root = harness.load(hostScene(R"(
    ListView {
        objectName: "list"
        x: 10; y: 10; width: 140; height: 90
        clip: true
        interactive: false
        model: 2
        delegate: Item {
            width: 140; height: 60
            LiquidGlass {
                objectName: "card" + model.index
                x: 10; y: 5; width: 120; height: 50; radius: 14
                tint: "#40ffffff"; blur: 4; refraction: 30; bevel: 10
                Rectangle { x: 8; y: 36; width: 10; height: 10; color: "white" }
            }
        }
    }
)"));
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph: panes draw frost";
    }
    auto *list = root->findChild<QQuickItem *>("list");
    ASSERT_TRUE(list);
    LiquidGlass *cut = nullptr;
    // The view creates the delegates itself, so the panes are looked up afresh on every poll until
    // both exist and are served. The name check confirms that index 1 really is the lower card.
    ASSERT_TRUE(harness.waitFor([&] {
        const auto cards = panesBelow(list);
        cut = cards.size() == 2 ? cards[1] : nullptr;
        return cut && cards[0]->served() && cut->served() && cut->objectName() == "card1";
    }));
    ASSERT_TRUE(cut->layer());
    // The clip is the list's own rectangle in host coordinates, not its overlap with the card.
    EXPECT_EQ(cut->layer()->frame().clip, QRectF(10, 10, 140, 90));
    const QImage image = harness.grab();
    // Inside the viewport the card is glass; below it the backdrop shows
    // untouched, and so does where the card's child would be.
    EXPECT_FALSE(test::nearColour(image.pixelColor(40, 90), QColor("#3050d0"), 10));
    // Lies within the card's full rectangle but 10 below the viewport's edge. The comparison is
    // exact because an untouched backdrop has no blending to round.
    EXPECT_EQ(image.pixelColor(40, 110), QColor("#3050d0"));
    EXPECT_EQ(image.pixelColor(140, 110), QColor("#f0d020"));
    // The card's child would cover x 28 to 38 and y 111 to 121, so this point turns white if the
    // content escapes the clip that the glass obeys.
    EXPECT_EQ(image.pixelColor(32, 116), QColor("#3050d0"));
    EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("glass-clipped"), test::kGlassTolerance));

    // Scrolled wholly out of the viewport: refused, nothing drawn.
    list->setProperty("contentY", 150);
    // At contentY 150 the second delegate, at 60 to 120 in the content, stands at -90 to -30 from
    // the list's top, so no part of the card meets the viewport. Being refused takes effect with a
    // later frame, hence the wait.
    ASSERT_TRUE(harness.waitFor([&] { return !cut->served(); }));
}

// Grabs the same scene at full and at half page opacity and computes the second picture from the
// first, so the expected colours need no knowledge of how the glass itself is shaded.
TEST(GlassTree, APaneOnAPageAtHalfOpacityFadesWithThePage) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(hostScene(R"(
    Item {
        objectName: "page"
        anchors.fill: parent
        LiquidGlass {
            objectName: "pane"
            x: 20; y: 20; width: 120; height: 80; radius: 20
            tint: "#40ffffff"; blur: 4; refraction: 40; bevel: 14; saturation: 1.5
            Rectangle { objectName: "child"; x: 4; y: 60; width: 12; height: 12; color: "white" }
        }
    }
)"));
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph: panes draw frost";
    }
    auto *page = root->findChild<QQuickItem *>("page");
    auto *pane = root->findChild<LiquidGlass *>("pane");
    auto *child = root->findChild<QQuickItem *>("child");
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    // The glass alone, also where the child stands.
    child->setVisible(false);
    // The baseline for the blend below. With the child hidden, the point at (30, 86) yields the
    // glass beneath it instead of white.
    const QImage opaque = harness.grab();
    child->setVisible(true);
    page->setOpacity(0.5);
    // Setting the page's opacity doesn't update the layer at once, so the grab has to wait until
    // the layer's frame carries it. Comparing with == is sound because 0.5 is exact in binary.
    ASSERT_TRUE(harness.waitFor([&] { return pane->layer() && pane->layer()->frame().opacity == 0.5; }));
    const QImage faded = harness.grab();
    // Each pixel of glass is half of itself over the backdrop (the edge
    // band and the interior at 0.5 each); the child is half white over
    // that (faded one by one, as Qt fades an item's children in place:
    // no offscreen group).
    const struct {
        QPoint at;
        // The scene's colour at this point with no pane over it, taken from the backdrop blocks.
        QColor backdrop;
        // True where the white child covers the point: it spans x 24 to 36 and y 80 to 92 in the
        // host, which holds (30, 86).
        bool child;
    } cases[] = {{{35, 40}, QColor("#d03030"), false},
                 {{125, 85}, QColor("#f0d020"), false},
                 {{22, 24}, QColor("#d03030"), false},
                 {{80, 40}, QColor("#202020"), false},
                 {{30, 86}, QColor("#3050d0"), true}};
    for (const auto &c : cases) {
        const QColor full = opaque.pixelColor(c.at);
        // Works on one channel in the range 0 to 1. Glass 0.8 over backdrop 0.4 gives 0.6, and
        // under the white child (1 + 0.6) / 2 = 0.8. Fading pane and child as one group would give
        // (1 + 0.4) / 2 = 0.7 instead, so the child's point tells the two apart.
        const auto fade = [&](double glass, double backdrop) {
            const double faded = (glass + backdrop) / 2;
            return c.child ? (1 + faded) / 2 : faded;
        };
        const QColor expected = QColor::fromRgbF(float(fade(full.redF(), c.backdrop.redF())),
                                                 float(fade(full.greenF(), c.backdrop.greenF())),
                                                 float(fade(full.blueF(), c.backdrop.blueF())));
        EXPECT_TRUE(test::nearColour(faded.pixelColor(c.at), expected, test::kGlassTolerance))
            << c.at.x() << "," << c.at.y() << ": " << faded.pixelColor(c.at).name().toStdString() << " vs "
            << expected.name().toStdString();
    }
    EXPECT_TRUE(test::matchesGolden(faded, QStringLiteral("glass-faded"), test::kGlassTolerance));
}

// The host is at Page and the sheet between it and the pane is at Block. Block can therefore reach
// the reader only if the lookup passes through the sheet, even while the pane's content hangs
// elsewhere in the item tree.
TEST(GlassTree, AGlassSheetsContentReadsTheSheetsSurfaceLevel) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(hostScene(R"(
    SurfaceScope.level: SurfaceScope.Page
    Item {
        objectName: "sheet"
        anchors.fill: parent
        SurfaceScope.level: SurfaceScope.Block
        LiquidGlass {
            objectName: "pane"
            x: 20; y: 20; width: 120; height: 80; radius: 20
            tint: "#40ffffff"; blur: 4
            Rectangle {
                objectName: "reader"
                property int level: SurfaceScope.level
                x: 20; y: 20; width: 80; height: 40; radius: 8
                color: level === SurfaceScope.Block ? "#2a8a4a" : "#8a2a6a"
            }
        }
    }
)"));
    ASSERT_TRUE(root);
    auto *pane = root->findChild<LiquidGlass *>("pane");
    auto *reader = root->findChild<QQuickItem *>("reader");
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph: panes are not served";
    }
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    // Guards the premise: unless the content has really left the pane, the checks that follow
    // would hold through plain item parents and prove nothing.
    ASSERT_NE(pane->contentItem()->parentItem(), pane);
    EXPECT_EQ(logicalParent(pane->contentItem()), pane);
    EXPECT_EQ(reader->property("level").toInt(), int(SurfaceScope::Block));
    const QImage image = harness.grab();
    // The reader covers x 40 to 120 and y 40 to 80, and its colour is bound to the level. This
    // shows that the binding painted the Block colour, not just that the property reads right.
    EXPECT_EQ(image.pixelColor(80, 60), QColor("#2a8a4a"));
    EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("glass-scope"), test::kGlassTolerance));
    // Put back (glass off), the record is gone and the reading stays.
    qobject_cast<LiquidGlassHost *>(root)->setActive(false);
    // No wait comes before this check: setActive(false) must hand the content back before it
    // returns.
    EXPECT_EQ(pane->contentItem()->parentItem(), pane);
    EXPECT_EQ(logicalParent(pane->contentItem()), pane);
    EXPECT_EQ(reader->property("level").toInt(), int(SurfaceScope::Block));
}

// The host starts inactive so that focus can be given while the content still sits in its pane;
// activating it then moves the content with the focus inside.
TEST(GlassTree, TabMovesIntoAndOutOfAServedPanesContent) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(hostScene(R"(
    active: false
    Column {
        FocusScope {
            width: 160; height: 20
            Item { objectName: "before"; width: 20; height: 20; activeFocusOnTab: true }
        }
        LiquidGlass {
            objectName: "pane"
            width: 160; height: 60; blur: 2
            Column {
                Item { objectName: "first"; width: 20; height: 20; activeFocusOnTab: true }
                Item { objectName: "second"; width: 20; height: 20; activeFocusOnTab: true }
            }
        }
        Item { objectName: "after"; width: 20; height: 20; activeFocusOnTab: true }
    }
)"));
    ASSERT_TRUE(root);
    auto *host = qobject_cast<LiquidGlassHost *>(root);
    auto *pane = root->findChild<LiquidGlass *>("pane");
    // findChild follows QObject parents, which setParentItem() leaves alone, so names inside the
    // pane are still found after its content has moved. An unknown name gives null, which the
    // callers don't check.
    const auto item = [&](const char *name) { return root->findChild<QQuickItem *>(QString::fromLatin1(name)); };
    harness.window()->requestActivate();
    // Active focus and key events need an active window, so activation must be complete before
    // focus is given.
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    // Focus given before the pane is served stays through the move.
    item("first")->forceActiveFocus();
    ASSERT_TRUE(item("first")->hasActiveFocus());
    host->setActive(true);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph: panes are not served";
    }
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    ASSERT_NE(pane->contentItem()->parentItem(), pane);
    EXPECT_TRUE(item("first")->hasActiveFocus());

    // Starts the key sequence from a known item outside the pane, in a FocusScope of its own, so
    // the first Tab has to leave one scope and enter the served content.
    item("before")->forceActiveFocus();
    const struct {
        Qt::Key key;
        // The object name of the item that should hold focus after the key. Steps build on each
        // other, each starting where the previous one ended, so one wrong landing can make later
        // steps fail too.
        const char *lands;
    } steps[] = {{Qt::Key_Tab, "first"},      {Qt::Key_Tab, "second"},    {Qt::Key_Tab, "after"},
                 {Qt::Key_Backtab, "second"}, {Qt::Key_Backtab, "first"}, {Qt::Key_Backtab, "before"}};
    for (const auto &step : steps) {
        QTest::keyClick(harness.window(), step.key);
        EXPECT_EQ(harness.window()->activeFocusItem(), item(step.lands))
            << (step.key == Qt::Key_Tab ? "tab" : "back-tab") << " should land on " << step.lands << ", not "
            << (harness.window()->activeFocusItem() ? harness.window()->activeFocusItem()->objectName().toStdString()
                                                    : std::string("nothing"));
    }
}

TEST(GlassTree, PanesAddedHiddenMovedOrRemovedArePickedUpOnTheNextFrame) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(hostScene(R"(
    Item {
        objectName: "holder"
        x: 0; y: 0; width: 160; height: 120
        LiquidGlass { objectName: "pane"; x: 20; y: 20; width: 60; height: 40; blur: 2 }
    }
)"));
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph: panes are not served";
    }
    auto *host = qobject_cast<LiquidGlassHost *>(root);
    auto *holder = root->findChild<QQuickItem *>("holder");
    auto *pane = root->findChild<LiquidGlass *>("pane");
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));

    QQmlComponent component(&harness.engine());
    component.setData("import Veltrin.Glass\nLiquidGlass { x: 90; y: 60; width: 50; height: 40; blur: 2 }", QUrl());
    // create() returns an object without a parent, and setParentItem() sets only the visual
    // parent, so the test owns the pane throughout. Declared after the harness, it is also
    // destroyed before the engine if an assertion returns early.
    std::unique_ptr<LiquidGlass> added(qobject_cast<LiquidGlass *>(component.create()));
    ASSERT_TRUE(added);
    added->setParentItem(holder);
    ASSERT_TRUE(nextCapture(harness, host));
    EXPECT_TRUE(added->served()) << "added";

    pane->setVisible(false);
    ASSERT_TRUE(nextCapture(harness, host));
    EXPECT_FALSE(pane->served()) << "hidden";
    pane->setVisible(true);
    ASSERT_TRUE(nextCapture(harness, host));
    EXPECT_TRUE(pane->served()) << "shown again";

    // An ancestor moves: the layer follows in the same capture.
    holder->setPosition(QPointF(7, 5));
    ASSERT_TRUE(nextCapture(harness, host));
    ASSERT_TRUE(pane->layer());
    // The layer's position is relative to clipItem(), so it is mapped to the host before
    // comparing: the holder's (7, 5) plus the pane's (20, 20) makes (27, 25).
    EXPECT_EQ(pane->layer()->clipItem()->mapToItem(root, pane->layer()->position()), QPointF(27, 25)) << "moved";

    // Taken out of the page, then destroyed.
    added->setParentItem(nullptr);
    ASSERT_TRUE(nextCapture(harness, host));
    EXPECT_FALSE(added->served()) << "removed";
    EXPECT_FALSE(added->layer());
    added.reset();
    // Runs one more capture with the pane destroyed; the host must get through it without the dead
    // pane and keep serving the one that remains.
    ASSERT_TRUE(nextCapture(harness, host));
    EXPECT_TRUE(pane->served());
}

TEST(GlassTree, AFrameWithNothingChangedForThePanesWalksNoTree) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(hostScene(R"(
    Rectangle { objectName: "elsewhere"; width: 10; height: 10; color: "black" }
    Item {
        objectName: "holder"
        anchors.fill: parent
        Repeater {
            model: 3
            LiquidGlass { x: 10 + index * 50; y: 20; width: 40; height: 40; blur: 2 }
        }
    }
)"));
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph: panes are not served";
    }
    auto *host = qobject_cast<LiquidGlassHost *>(root);
    // The count is tested first because all_of holds for an empty list, which would end the wait
    // before the Repeater has made its panes.
    ASSERT_TRUE(harness.waitFor([&] {
        const auto panes = panesBelow(root);
        return panes.size() == 3 && std::all_of(panes.begin(), panes.end(), [](auto *p) { return p->served(); });
    }));
    // Settle: the first captures moved the contents onto their layers.
    ASSERT_TRUE(nextCapture(harness, host));
    ASSERT_TRUE(nextCapture(harness, host));
    // The baseline must be read after settling; walks caused by the panes' first service would
    // otherwise count against the frames below.
    const qint64 settled = host->treeVisits();
    auto *elsewhere = root->findChild<QQuickItem *>("elsewhere");
    // Each colour differs from the one before, so the scene really changes each time. The
    // rectangle is a sibling of the holder, on no pane's ancestor chain, and nextCapture() proves
    // that the host did capture while the count stood still.
    for (const char *colour : {"red", "blue", "green"}) {
        elsewhere->setProperty("color", QColor(QLatin1String(colour)));
        ASSERT_TRUE(nextCapture(harness, host));
    }
    EXPECT_EQ(host->treeVisits(), settled);
    // A change on a pane's chain walks again.
    root->findChild<QQuickItem *>("holder")->setOpacity(0.8);
    ASSERT_TRUE(nextCapture(harness, host));
    // The counterpart to the equality above: it shows that the counter does move when the holder,
    // an ancestor of all three panes, changes.
    EXPECT_GT(host->treeVisits(), settled);
}
