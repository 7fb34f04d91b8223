// Keyboard focus across a sidebar stand-in and two pages, driven by real
// key and mouse events on the window: Tab in reading order with pages as
// units, arrows by geometry inside the page and past its edge, nothing
// from an inactive page, arrows in a text field left to the caret, and the
// focus highlight only after a key move.
#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/kit/page_focus.h"
#include "veltrin/ui/theme.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::kit;

namespace {

constexpr const char *kShell = R"(
import QtQuick
import Veltrin.Kit
PageTraversalGroup {
    id: shell
    width: 400; height: 300
    property int shownPage: 0
    component Control: Rectangle { width: 100; height: 40; activeFocusOnTab: true
        Accessible.role: Accessible.Button; Accessible.name: objectName }
    RemoteFocusAdapter { remote: false }
    FocusScope {
        width: 80; height: 300
        Control { objectName: "s0"; width: 80 }
        Control { objectName: "s1"; width: 80; y: 40 }
        Control { objectName: "s2"; width: 80; y: 260 }
    }
    PageFocusScope {
        x: 100; width: 300; height: 300
        KeepScope.shown: shell.shownPage === 0
        Control {
            objectName: "a0"
            Rectangle { objectName: "a0ring"; anchors.fill: parent; visible: parent.activeFocus && FocusMovedByKey.moved }
        }
        Control { objectName: "a1"; x: 120 }
        Control { objectName: "a2"; y: 100 }
        TextInput { objectName: "field"; x: 120; y: 100; width: 100; height: 40; text: "abc"; activeFocusOnTab: true }
        Control { objectName: "a3"; y: 200 }
    }
    PageFocusScope {
        x: 100; width: 300; height: 300
        KeepScope.shown: shell.shownPage === 1
        Control { objectName: "b0"; x: 60; y: 60 }
    }
}
)";

struct Shell {
    Theme theme{nullptr};
    test::ViewHarness harness{QSize(400, 300)};
    QQuickItem *root = nullptr;

    Shell() {
        Theme::install(&theme);
        root = harness.load(kShell);
        harness.window()->show();
        harness.window()->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    }
    ~Shell() { Theme::install(nullptr); }
    QQuickItem *item(const char *name) const { return root->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    QString focused() const {
        QQuickItem *item = harness.window()->activeFocusItem();
        return item ? item->objectName() : QString();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(harness.window(), key, modifiers);
    }
    void focus(const char *name) { item(name)->forceActiveFocus(); }
};

} // namespace

TEST(PageFocus, TabFollowsReadingOrderWithPagesAsUnits) {
    Shell shell;
    ASSERT_TRUE(shell.root);
    shell.focus("s0");
    QStringList visited{shell.focused()};
    for (int i = 0; i < 8; ++i) {
        shell.key(Qt::Key_Tab);
        visited.append(shell.focused());
    }
    // The sidebar, then the shown page; the kept page never; round again.
    EXPECT_EQ(visited, QStringList({"s0", "s1", "s2", "a0", "a1", "a2", "field", "a3", "s0"}));
    shell.key(Qt::Key_Backtab);
    EXPECT_EQ(shell.focused(), "a3");

    shell.root->setProperty("shownPage", 1);
    shell.focus("s2");
    shell.key(Qt::Key_Tab);
    EXPECT_EQ(shell.focused(), "b0");
}

TEST(PageFocus, ArrowsMoveByGeometryAndLeaveThePageAtItsEdge) {
    Shell shell;
    ASSERT_TRUE(shell.root);
    struct Move {
        const char *from;
        Qt::Key key;
        const char *to;
    };
    const Move moves[] = {
        {"a0", Qt::Key_Right, "a1"},
        {"a0", Qt::Key_Down, "a2"},
        // Past the page's left edge: the sidebar entry overlapping it...
        {"a0", Qt::Key_Left, "s0"},
        // ...or, with none overlapping, the one whose centre is closest.
        {"a3", Qt::Key_Left, "s2"},
        // Nothing below the last row in band: focus stays.
        {"a3", Qt::Key_Down, "a3"},
        // Nothing above in band: no fallback for vertical moves.
        {"a1", Qt::Key_Up, "a1"},
        {"s0", Qt::Key_Right, "a0"},
        // In a text field the arrows move the caret.
        {"field", Qt::Key_Left, "field"},
    };
    for (const Move &move : moves) {
        shell.focus(move.from);
        shell.key(move.key);
        EXPECT_EQ(shell.focused(), move.to) << move.from << " key " << move.key;
    }
    // The kept page's control is never chosen, though it lies to the right.
    shell.focus("a0");
    shell.key(Qt::Key_Down);
    EXPECT_NE(shell.focused(), "b0");
}

TEST(PageFocus, TheHighlightShowsOnlyAfterAKeyMove) {
    Shell shell;
    ASSERT_TRUE(shell.root);
    QQuickItem *ring = shell.item("a0ring");
    QQuickWindow *window = shell.harness.window();
    EXPECT_EQ(FocusMovedByKey::instance()->attachCount(), 1);

    // Focus by a pointer: no highlight.
    shell.focus("a0");
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(390, 290));
    EXPECT_FALSE(FocusMovedByKey::instance()->moved());
    EXPECT_FALSE(ring->isVisible());
    // Arrows in a text field do not count.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(250, 120));
    EXPECT_EQ(shell.focused(), "field");
    shell.key(Qt::Key_Left);
    EXPECT_FALSE(FocusMovedByKey::instance()->moved());
    // Tab does, and it holds through other keys until the next press.
    shell.focus("s2");
    shell.key(Qt::Key_Tab);
    EXPECT_EQ(shell.focused(), "a0");
    EXPECT_TRUE(FocusMovedByKey::instance()->moved());
    EXPECT_TRUE(ring->isVisible());
    shell.key(Qt::Key_A);
    EXPECT_TRUE(ring->isVisible());
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(390, 290));
    EXPECT_FALSE(ring->isVisible());
}

TEST(PageFocus, TrackingStopsWithTheLastAdapter) {
    FocusMovedByKey *tracker = FocusMovedByKey::instance();
    const int before = tracker->attachCount();
    {
        Shell first;
        Shell second;
        EXPECT_EQ(tracker->attachCount(), before + 2);
        second.focus("s0");
        second.key(Qt::Key_Tab);
        EXPECT_TRUE(tracker->moved());
    }
    EXPECT_EQ(tracker->attachCount(), before);
    EXPECT_FALSE(tracker->moved());
}

TEST(PageFocus, AFocusMoveScrollsItsTargetIntoViewByTheEdgeItMovesTo) {
    Theme theme{nullptr};
    Theme::install(&theme);
    test::ViewHarness harness(QSize(200, 300));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Kit
PageTraversalGroup {
    width: 200; height: 300
    PageFocusScope {
        width: 200; height: 300
        Flickable { objectName: "list"; width: 200; height: 200; contentHeight: 480
            Repeater { model: 8
                Rectangle { objectName: "c" + index; y: 60 * index; width: 100; height: 60; activeFocusOnTab: true
                    Accessible.role: Accessible.Button; Accessible.name: objectName } } }
    }
}
)");
    ASSERT_TRUE(root);
    harness.window()->show();
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    QQuickItem *list = root->findChild<QQuickItem *>(QStringLiteral("list"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(test::everyControlNamedIn(root));
    // Repeater rows are items of the list, not its QObject children.
    for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems()) {
        if (row->objectName() == QStringLiteral("c0")) {
            row->forceActiveFocus();
        }
    }
    struct Move {
        Qt::Key key;
        const char *to;
        double contentY;
    };
    // Going down the target's bottom comes to the end edge, going up its
    // top to the start edge; a target in view scrolls nothing.
    const Move moves[] = {
        {Qt::Key_Down, "c1", 0},  {Qt::Key_Down, "c2", 0},   {Qt::Key_Down, "c3", 40},
        {Qt::Key_Tab, "c4", 100}, {Qt::Key_Down, "c5", 160}, {Qt::Key_Up, "c4", 160},
        {Qt::Key_Up, "c3", 160},  {Qt::Key_Up, "c2", 120},   {Qt::Key_Backtab, "c1", 60},
    };
    for (const Move &move : moves) {
        QTest::keyClick(harness.window(), move.key);
        QQuickItem *focused = harness.window()->activeFocusItem();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->objectName(), QString::fromLatin1(move.to));
        EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), move.contentY) << move.to;
    }
    root = nullptr;
    Theme::install(nullptr);
}

TEST(PageFocus, TheRemoteFlagIsTheNearestAdaptersForItsSubtree) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Kit
Item {
    property bool outside: RemoteFocusScope.enabled
    property alias on: onReader.value
    property alias nested: nestedReader.value
    RemoteFocusAdapter { objectName: "outer"; remote: true
        Item { id: onReader; property bool value: RemoteFocusScope.enabled }
        RemoteFocusAdapter { remote: false
            Item { id: nestedReader; property bool value: RemoteFocusScope.enabled } } }
}
)");
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->property("outside").toBool());
    EXPECT_TRUE(root->property("on").toBool());
    EXPECT_FALSE(root->property("nested").toBool());
    auto *outer = root->findChild<RemoteFocusAdapter *>(QStringLiteral("outer"));
    ASSERT_TRUE(outer);
    outer->setRemote(false);
    EXPECT_FALSE(root->property("on").toBool());
    EXPECT_FALSE(RemoteFocusScope::isEnabledOf(root));
}
