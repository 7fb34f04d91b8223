// Popups on their route, on the clock's test time: a press carried from the
// anchor into the menu, the 400 ms hold that unfolds a level, Escape and a
// tap outside, the morph's geometry and goldens at instants of the opening
// and the closing, the value text mid-change.
#include "tests/support/view/accessibility.h"
#include "tests/support/view/clock_scene.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/popup_route.h"
#include "veltrin/overlays/popup_morph.h"
#include "veltrin/overlays/popup_morph_geometry.h"

#include <QPointer>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::navigation;

namespace {

constexpr int kPopupTolerance = 3;

// Items made by repeaters are not QObject children of their view: search
// the item tree.
QQuickItem *findItem(QQuickItem *in, const QString &name) {
    // Null is accepted so that a caller can pass the content of a popup that may be closed and
    // simply get null back.
    if (!in) {
        return nullptr;
    }
    if (in->objectName() == name) {
        return in;
    }
    // Depth first, in the order of the children: with equal names the first one met wins.
    for (QQuickItem *child : in->childItems()) {
        if (QQuickItem *found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Picks are counted as well as named, so a test can tell an action that ran twice from one that
// ran once. The row without an action or children is the disabled one. Two tests replace parts of
// this text, namely the start of the box, its popup line and its inner Rectangle; the replace does
// nothing when the text does not match exactly, so a change of spacing here has to be made there
// too.
const QByteArray kPopupScene = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Overlays
LiquidGlassHost {
    id: scene
    width: 400; height: 400
    LiquidGlassScope.enabled: false
    property int picked: 0
    property string pickedLabel
    function pick(label) { picked += 1; pickedLabel = label; }
    readonly property var menuItems: [
        { label: "Copy", action: function () { scene.pick("Copy"); } },
        { label: "Rename", action: function () { scene.pick("Rename"); } },
        { label: "Disabled" },
        { label: "More", children: [
            { label: "Export", action: function () { scene.pick("Export"); } },
            { label: "Share", action: function () { scene.pick("Share"); } } ] },
        { label: "Delete", destructive: true, section: true, action: function () { scene.pick("Delete"); } }
    ]
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Item {
            Rectangle { anchors.fill: parent; color: "#e8e0d8" }
            CommonPopupBox { objectName: "box"; x: 250; y: 30; width: 120; height: 40
                sourceColor: "#3060d0"
                popup: Component { CommonPopupMenu { items: scene.menuItems } }
                Rectangle { anchors.fill: parent; radius: 20; color: "#3060d0" } } } } }
}
)";

// Finds the navigator and the box once, but looks up the route and what hangs from it at each
// call, since these come and go with the popup. In a scene without an item called box, such as the
// list scene, the box is null.
struct PopupScene : test::ClockScene {
    Navigator *navigator = nullptr;
    QQuickItem *box = nullptr;
    explicit PopupScene(const QByteArray &qml = kPopupScene) : ClockScene(QSize(400, 400), qml) {
        if (root) {
            navigator = item<Navigator>("nav");
            box = item("box");
        }
    }
    QQuickWindow *window() { return harness.window(); }
    // The cast gives null when the current route is an ordinary page, so a null route here means
    // that no popup is open.
    CommonPopupRoute *route() const {
        return navigator ? qobject_cast<CommonPopupRoute *>(navigator->current()) : nullptr;
    }
    QPoint centreOf(QQuickItem *it) const {
        return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
    }
    // Rows are found by their label through the item tree. A closed popup has no content and gives
    // null.
    QQuickItem *row(const QString &label) const {
        QQuickItem *content = route() ? route()->content() : nullptr;
        return findItem(content, QStringLiteral("menuRow ") + label);
    }
    void click(const QString &label) {
        QQuickItem *it = row(label);
        ASSERT_TRUE(it) << label.toStdString();
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centreOf(it));
    }
    // Everything of the clock that runs within `seconds` passes.
    void pass(double seconds) { runTo(now + seconds); }
    // A tap at the middle of the box, then enough test time for the opening to finish.
    void openByTap() {
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centreOf(box));
        pass(0.6);
    }
    overlays::PopupMorph *morph() const {
        return route() && route()->content() ? route()->content()->findChild<overlays::PopupMorph *>("popupMorph")
                                             : nullptr;
    }
    // One for the menu alone, two with a submenu unfolded, and zero when no popup is open.
    int levels() const {
        QQuickItem *content = route() ? route()->content() : nullptr;
        QObject *body = content ? content->property("body").value<QObject *>() : nullptr;
        return body ? body->property("levels").toList().size() : 0;
    }
};

TEST(PopupMenu, APressSlidToARowAndReleasedRunsItOnce) {
    PopupScene s;
    ASSERT_TRUE(s.navigator && s.box);
    // The button stays down through the whole opening; the popup has to take over a press that
    // began on the anchor.
    QTest::mousePress(s.window(), Qt::LeftButton, Qt::NoModifier, s.centreOf(s.box));
    s.pass(0.6);
    ASSERT_TRUE(s.route());
    // The snapshot decides when the action runs, which the wait after the release relies on.
    EXPECT_TRUE(s.route()->hasSnapshot());
    QQuickItem *rename = s.row(QStringLiteral("Rename"));
    ASSERT_TRUE(rename);
    const QPoint target = s.centreOf(rename);
    // The press slides from the anchor onto the row, in a few moves.
    const QPoint from = s.centreOf(s.box);
    // The moves go to a quarter, a half, three quarters and the whole of the way, a frame apart,
    // as a real drag would; the last one lands exactly on the row.
    for (int i = 1; i <= 4; ++i) {
        QTest::mouseMove(s.window(), from + (target - from) * i / 4);
        s.pass(1.0 / 60);
    }
    // Sliding onto a row does not pick it; the release does.
    EXPECT_EQ(s.root->property("picked").toInt(), 0);
    QTest::mouseRelease(s.window(), Qt::LeftButton, Qt::NoModifier, target);
    // With a snapshot the picked action runs after the closing morph.
    s.pass(0.7);
    EXPECT_EQ(s.root->property("picked").toInt(), 1);
    EXPECT_EQ(s.root->property("pickedLabel").toString(), QStringLiteral("Rename"));
    EXPECT_FALSE(s.route());
    // The anchor is hidden while its popup is open and has to be back once the morph has returned
    // to it.
    EXPECT_EQ(s.box->property("hidden").toBool(), false);
}

TEST(PopupMenu, TheBoxHandsItsPropertiesToTheBody) {
    // The items come through the box's popupProperties, not the component.
    QByteArray qml = kPopupScene;
    // Moves the items from the component to the box and leaves the menu itself empty, so a row can
    // be found below only if the properties were passed on.
    qml.replace(
        "popup: Component { CommonPopupMenu { items: scene.menuItems } }",
        "popupProperties: ({ items: scene.menuItems })\n                popup: Component { CommonPopupMenu { } }");
    PopupScene s(qml);
    ASSERT_TRUE(s.navigator && s.box);
    s.openByTap();
    ASSERT_TRUE(s.route());
    s.click(QStringLiteral("Copy"));
    s.pass(0.7);
    EXPECT_EQ(s.root->property("pickedLabel").toString(), QStringLiteral("Copy"));
}

TEST(PopupMenu, AReleaseWithoutMovingLeavesItOpenAndATapPicks) {
    PopupScene s;
    ASSERT_TRUE(s.navigator && s.box);
    s.openByTap();
    ASSERT_TRUE(s.route());
    EXPECT_TRUE(s.box->property("hidden").toBool());
    // A disabled row picks nothing; an enabled one runs once.
    s.click(QStringLiteral("Disabled"));
    s.pass(0.1);
    // The popup must survive the tap on the disabled row. The count of one at the end covers both
    // taps.
    ASSERT_TRUE(s.route());
    s.click(QStringLiteral("Copy"));
    s.pass(0.7);
    EXPECT_EQ(s.root->property("picked").toInt(), 1);
    EXPECT_FALSE(s.route());
}

TEST(PopupMenu, AHoldOf400msUnfoldsTheLevelAndTheReleasePicksNothing) {
    PopupScene s;
    ASSERT_TRUE(s.navigator && s.box);
    s.openByTap();
    ASSERT_EQ(s.levels(), 1);
    QQuickItem *more = s.row(QStringLiteral("More"));
    ASSERT_TRUE(more);
    QTest::mousePress(s.window(), Qt::LeftButton, Qt::NoModifier, s.centreOf(more));
    // The two waits lie on either side of the 400 ms: after 0.3 s there is still one level, after
    // 0.45 s there are two.
    s.pass(0.3);
    EXPECT_EQ(s.levels(), 1);
    s.pass(0.15);
    EXPECT_EQ(s.levels(), 2);
    // The release ends the hold over the same row. Were it taken as a tap as well, it would act a
    // second time on the level that has just unfolded.
    QTest::mouseRelease(s.window(), Qt::LeftButton, Qt::NoModifier, s.centreOf(more));
    s.pass(0.6);
    EXPECT_EQ(s.root->property("picked").toInt(), 0);
    ASSERT_TRUE(s.route());
    // The unfolded level's rows pick.
    QQuickItem *share = s.row(QStringLiteral("Share"));
    ASSERT_TRUE(share);
    QTest::mouseClick(s.window(), Qt::LeftButton, Qt::NoModifier, s.centreOf(share));
    s.pass(0.7);
    EXPECT_EQ(s.root->property("pickedLabel").toString(), QStringLiteral("Share"));
}

TEST(PopupMenu, EscapeFoldsTheTopLevelFirstAndATapOutsideCloses) {
    // How many of the closing inputs the popup takes to go, a submenu open.
    struct Case {
        bool escape;
        int presses;
    };
    // With the submenu open, Escape goes back one level at a time and so needs two presses, while
    // a single tap outside takes the whole popup away.
    for (const Case c : {Case{true, 2}, Case{false, 1}}) {
        PopupScene s;
        ASSERT_TRUE(s.navigator && s.box);
        s.openByTap();
        // A plain tap on a row with children unfolds it too, without the hold.
        s.click(QStringLiteral("More"));
        s.pass(1.0);
        ASSERT_EQ(s.levels(), 2);
        for (int i = 0; i < c.presses; ++i) {
            ASSERT_TRUE(s.route()) << c.escape << i;
            if (c.escape) {
                QTest::keyClick(s.window(), Qt::Key_Escape);
            } else {
                // The lower left corner is well away from the box, which covers x 250 to 370 and y
                // 30 to 70.
                QTest::mouseClick(s.window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 380));
            }
            s.pass(1.0);
            if (i + 1 < c.presses) {
                // The first Escape folds the submenu and keeps the popup.
                EXPECT_EQ(s.levels(), 1);
            }
        }
        EXPECT_FALSE(s.route()) << c.escape;
        EXPECT_EQ(s.root->property("picked").toInt(), 0);
        EXPECT_FALSE(s.box->property("hidden").toBool());
    }
}

TEST(PopupMenu, ALongFlatListBuildsLazilyFromTheCheckedRowAndWorksWithoutARoute) {
    struct Case {
        int checked;
        double contentY;
    };
    // Item 40 checked starts as the fourth visible row; near the top or
    // with none checked the list starts at the top.
    for (const Case c : {Case{40, (40 - 3) * 44.0}, Case{2, 0}, Case{-1, 0}}) {
        // The replaced word is in capitals and the match respects case, so the property and the
        // field called checked are left alone.
        QByteArray qml = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Overlays
Rectangle {
    width: 320; height: 420; color: "white"
    property int checked: CHECKED
    property int picked: -1
    CommonPopupMenu { objectName: "menu"; maxVisibleItems: 7
        items: { const items = [];
                 for (let i = 0; i < 100; ++i) {
                     const n = i;
                     items.push({ label: "Item " + n, checked: n === checked, action: function () { picked = n; } });
                 }
                 return items; } }
}
)";
        test::ClockScene s(QSize(320, 420), qml.replace("CHECKED", QByteArray::number(c.checked)));
        ASSERT_TRUE(s.root);
        QQuickItem *menu = s.item("menu");
        ASSERT_TRUE(menu);
        QQuickItem *list = findItem(menu, QStringLiteral("menuList"));
        ASSERT_TRUE(list);
        s.at(s.now + 0.1);
        EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), c.contentY) << c.checked;
        // At most 7.5 rows and the card's padding.
        EXPECT_DOUBLE_EQ(menu->height(), 7.5 * 44 + 16);
        // The tap below needs Item 1 on screen. With row 40 checked the list starts at row 37, so
        // the pick is tried just where nothing is checked.
        if (c.checked >= 0) {
            continue;
        }
        QQuickItem *row = findItem(menu, QStringLiteral("menuRow Item 1"));
        ASSERT_TRUE(row);
        QTest::mouseClick(s.harness.window(), Qt::LeftButton, Qt::NoModifier,
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        // No time passes between the click and this check: without a route there is no closing
        // morph to wait for, and the action runs at once.
        EXPECT_EQ(s.root->property("picked").toInt(), 1);
    }
}

TEST(PopupMenu, TheKeyboardMovesOverRowsOpensAndFoldsLevelsAndGivesFocusBack) {
    QByteArray qml = kPopupScene;
    qml.replace("CommonPopupBox { objectName: \"box\";", "CommonPopupBox { id: theBox; objectName: \"box\";");
    // The plain rectangle becomes a control that takes the focus and opens the popup with Return,
    // so there is something for the focus to go back to.
    qml.replace("Rectangle { anchors.fill: parent; radius: 20; color: \"#3060d0\" }",
                "Rectangle { objectName: \"anchorControl\"; anchors.fill: parent; radius: 20; color: \"#3060d0\"\n"
                "    activeFocusOnTab: true; Accessible.role: Accessible.Button; Accessible.name: \"Open\"\n"
                "    Keys.onReturnPressed: theBox.open() }");
    PopupScene s(qml);
    ASSERT_TRUE(s.navigator && s.box);
    QQuickItem *anchor = findItem(s.box, QStringLiteral("anchorControl"));
    ASSERT_TRUE(anchor);
    anchor->forceActiveFocus();
    // The row's index is added to its name because the header of an open submenu has the same name
    // as the row that opened it: the row More reads 3 and its header -1.
    const auto focused = [&s] {
        QQuickItem *it = s.window()->activeFocusItem();
        return it ? it->objectName() + u' ' + QString::number(it->property("rowIndex").toInt()) : QString();
    };
    // The short default is enough for moving the focus; steps that open or fold something pass a
    // longer time.
    const auto key = [&s](Qt::Key k, double seconds = 0.05) {
        QTest::keyClick(s.window(), k);
        s.pass(seconds);
    };
    key(Qt::Key_Return, 0.6);
    ASSERT_TRUE(s.route());
    // The rows, the anchor and the dismiss layer are all named.
    EXPECT_TRUE(test::everyControlNamedIn(s.window()->contentItem()));
    // Focus opens on the first enabled row; the disabled one is passed over.
    EXPECT_EQ(focused(), QStringLiteral("menuRow Copy 0"));
    // The first press goes from Copy to Rename at index 1, the second passes over the disabled row
    // at index 2 and stops at More, index 3.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("menuRow More 3"));
    // Right opens the submenu on its first row; Escape folds one level.
    key(Qt::Key_Right, 1.0);
    EXPECT_EQ(s.levels(), 2);
    EXPECT_EQ(focused(), QStringLiteral("menuRow Export 0"));
    key(Qt::Key_Escape, 1.0);
    ASSERT_TRUE(s.route());
    EXPECT_EQ(s.levels(), 1);
    EXPECT_EQ(focused(), QStringLiteral("menuRow More 3"));
    // Enter opens it too; the header folds it.
    key(Qt::Key_Enter, 1.0);
    EXPECT_EQ(s.levels(), 2);
    // Up from the first row of the submenu leads to its header, which lies above the rows.
    key(Qt::Key_Up);
    EXPECT_EQ(focused(), QStringLiteral("menuRow More -1"));
    key(Qt::Key_Return, 1.0);
    EXPECT_EQ(s.levels(), 1);
    EXPECT_EQ(focused(), QStringLiteral("menuRow More 3"));
    // Space picks; focus goes back to the anchor.
    key(Qt::Key_Right, 1.0);
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("menuRow Share 1"));
    key(Qt::Key_Space, 0.7);
    EXPECT_EQ(s.root->property("pickedLabel").toString(), QStringLiteral("Share"));
    EXPECT_FALSE(s.route());
    EXPECT_EQ(s.window()->activeFocusItem(), anchor);
}

TEST(PopupMenu, TheCheckedRowIsRevealedAndRowsFollowTheTextScale) {
    struct Case {
        double scale;
        bool lazy;
    };
    for (const Case c : {Case{1.0, false}, Case{1.25, false}, Case{0.8, true}, Case{1.25, true}}) {
        // The Loader is inactive at first so that the text scale can be set before the menu
        // exists; the menu is then built at that scale and does not have to adapt to it. A maximum
        // of 7 gives the lazy list, -1 the rows built at once.
        test::ClockScene s(QSize(320, 720), QByteArray(R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Overlays
Rectangle {
    width: 320; height: 720; color: "white"
    Loader { objectName: "loader"; active: false
        sourceComponent: CommonPopupMenu { objectName: "menu"; maxVisibleItems: LAZY
            items: { const items = [];
                     for (let i = 0; i < 20; ++i)
                         items.push({ label: "Item " + i, checked: i === 15, action: function () {} });
                     return items; } } }
}
)")
                                                .replace("LAZY", c.lazy ? "7" : "-1"));
        ASSERT_TRUE(s.root);
        s.theme.setSystemTextScale(c.scale);
        QQuickItem *loader = s.item("loader");
        ASSERT_TRUE(loader);
        loader->setProperty("active", true);
        s.at(s.now + 0.1);
        QQuickItem *menu = s.item("menu");
        ASSERT_TRUE(menu);
        // The expected row height: the label's 20 px follow the text scale and the other 24 do
        // not. This gives 44 at 1.0, 49 at 1.25 and 40 at 0.8.
        const double e = 24 + 20 * c.scale;
        QQuickItem *row = findItem(menu, QStringLiteral("menuRow Item 15"));
        ASSERT_TRUE(row);
        EXPECT_DOUBLE_EQ(row->height(), e) << c.scale;
        // Both kinds of menu end at seven and a half rows; at scale 1.25 that is 7.5 * 49 + 16 =
        // 383.5.
        EXPECT_DOUBLE_EQ(menu->height(), 7.5 * e + 16) << c.scale;
        // The lazy list starts with the checked row fourth; the built rows
        // scroll it to 6/13 of the free height.
        QQuickItem *list = findItem(menu, c.lazy ? QStringLiteral("menuList") : QStringLiteral("menuRows"));
        ASSERT_TRUE(list);
        // The two formulas meet: the free height is 6.5 rows, and 6/13 of it is three rows, so the
        // built rows also start twelve rows down. At scale 1.0 that is 660 - 286 * 6 / 13 = 528,
        // the same as 12 * 44.
        const double expected = c.lazy ? 12 * e : 15 * e - (7.5 * e - e) * 6 / 13;
        EXPECT_NEAR(list->property("contentY").toDouble(), expected, 0.01) << c.scale << c.lazy;
    }
}

// The scene follows the window's size and the boxes sit 150 px from the right edge, so narrowing
// the window moves the anchors. Their names carry the row's index, since a plain name would be
// shared by the whole list.
const QByteArray kListScene = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Overlays
LiquidGlassHost {
    id: scene
    width: Window.width; height: Window.height
    LiquidGlassScope.enabled: false
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Item {
            ListView { objectName: "list"; anchors.fill: parent; model: 30
                delegate: Item { width: ListView.view.width; height: 60
                    CommonPopupBox { objectName: "box" + index; x: parent.width - 150; y: 10; width: 120; height: 40
                        popup: Component { CommonPopupMenu { items: [{ label: "Copy", action: function () {} }] } }
                        Rectangle { anchors.fill: parent; color: "#3060d0" } } } } } } }
}
)";

TEST(PopupBox, InAListADragScrollsAndOpensNothingAndAnOpenPopupFollowsItsAnchor) {
    PopupScene s(kListScene);
    ASSERT_TRUE(s.navigator);
    QQuickItem *list = s.item("list");
    ASSERT_TRUE(list);
    QQuickItem *box = findItem(list, QStringLiteral("box1"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->property("inScrollable").toBool());
    // A drag that starts on the anchor scrolls the list; a move past the
    // slop before the delay, released in place, opens nothing either.
    for (const int distance : {60, 3}) {
        const QPoint from = s.centreOf(box);
        QTest::mousePress(s.window(), Qt::LeftButton, Qt::NoModifier, from);
        // Integer division makes the steps of the short drag 0, 1, 1, 2, 2 and 3 px, so the
        // pointer creeps away from the press and does not jump.
        for (int i = 1; i <= 6; ++i) {
            QTest::mouseMove(s.window(), from - QPoint(0, distance * i / 6));
        }
        s.pass(0.2);
        QTest::mouseRelease(s.window(), Qt::LeftButton, Qt::NoModifier, from - QPoint(0, distance));
        s.pass(0.6);
        EXPECT_FALSE(s.route()) << distance;
        // The list must have moved after the long drag and must not have moved after the short
        // one.
        EXPECT_EQ(list->property("contentY").toDouble() > 0, distance > 3) << distance;
        // Stops what is left of the flick first, as it could carry the list on after the position
        // is set back to 0.
        QMetaObject::invokeMethod(list, "cancelFlick");
        list->setProperty("contentY", 0);
        s.pass(0.1);
        // The list may have destroyed and rebuilt the row while scrolling, so the earlier pointer
        // cannot be relied on.
        box = findItem(list, QStringLiteral("box1"));
        ASSERT_TRUE(box);
    }
    EXPECT_FALSE(s.route());
    // A quick tap opens on release.
    QTest::mouseClick(s.window(), Qt::LeftButton, Qt::NoModifier, s.centreOf(box));
    s.pass(0.6);
    ASSERT_TRUE(s.route());
    // Computes the anchor's rectangle from the item at the moment of the call, so the route's
    // rectangle is compared with where the box is now and not where it was when tapped.
    const auto anchorOf = [box] { return box->mapRectToScene(QRectF(0, 0, box->width(), box->height())); };
    EXPECT_EQ(s.route()->anchorRect(), anchorOf());
    // The list scrolls and the window narrows under the open popup.
    list->setProperty("contentY", 30);
    s.pass(0.1);
    EXPECT_EQ(s.route()->anchorRect(), anchorOf());
    s.window()->resize(300, 400);
    s.pass(0.1);
    // With the window at 300 px the box starts at 300 - 150 = 150; it was at 250 before.
    EXPECT_EQ(anchorOf().left(), 150);
    EXPECT_EQ(s.route()->anchorRect(), anchorOf());
}

TEST(PopupMorph, OpensFromTheAnchorAndReturnsIntoIt) {
    const QRectF anchor(100, 20, 120, 40);
    const QRectF card(60, 12, 200, 240);
    // At the start a drop of 0.41 x the anchor's shorter side on its centre.
    const overlays::morph::Opening start = overlays::morph::openingOf(anchor, card, 0, true);
    EXPECT_NEAR(start.frame.width(), 0.41 * 40, 1e-6);
    EXPECT_NEAR(start.frame.height(), 0.41 * 40, 1e-6);
    EXPECT_NEAR(start.frame.center().x(), anchor.center().x(), 1e-6);
    ASSERT_TRUE(start.source);
    EXPECT_NEAR(start.source->width(), anchor.width(), 1e-6);
    // Settled: the card itself with 24 px corners.
    const overlays::morph::Opening open = overlays::morph::openingOf(anchor, card, 2.0, true);
    EXPECT_NEAR(open.frame.left(), card.left(), 0.05);
    EXPECT_NEAR(open.frame.width(), card.width(), 0.05);
    EXPECT_NEAR(open.radius, 24, 0.1);
    // By then the source has shrunk to a quarter of the anchor's width, 30 of 120 px.
    EXPECT_NEAR(open.source->width(), anchor.width() * 0.25, 0.05);
    // The return ends on the anchor with the snapshot at its size.
    const overlays::morph::Return back = overlays::morph::returnOf(anchor, card, 0.5, std::nullopt);
    EXPECT_NEAR(back.source.width(), anchor.width(), 1e-6);
    EXPECT_NEAR(back.frame.center().x(), anchor.center().x(), 1e-6);
    EXPECT_NEAR(back.contentOpacity, 0, 1e-9);
    EXPECT_NEAR(back.neck, 0, 1e-9);
    // Without a snapshot the closing shrinks to 80 % and fades out.
    EXPECT_NEAR(overlays::morph::fadeOf(1).scale, 0.8, 1e-9);
    EXPECT_NEAR(overlays::morph::fadeOf(1).opacity, 0, 1e-9);
    // The blur clears as the content fades in.
    EXPECT_NEAR(overlays::morph::openingBlur(0, 0), 4, 1e-9);
    EXPECT_LT(overlays::morph::openingBlur(1, 2.0), 0.1);
}

TEST(PopupMorph, APopHalfOpenStillTakesTheWholeTimeBack) {
    PopupScene s;
    ASSERT_TRUE(s.navigator && s.box);
    // The popup is left 0.2 s to open, so the dismissal meets it on the way; the check of the
    // value below makes sure of that.
    QTest::mouseClick(s.window(), Qt::LeftButton, Qt::NoModifier, s.centreOf(s.box));
    s.pass(0.2);
    CommonPopupRoute *route = s.route();
    ASSERT_TRUE(route);
    ASSERT_LT(route->animation()->value(), 1);
    ASSERT_TRUE(route->dismiss());
    // A return as short as the 0.2 s of opening would be over by now. The value is still above
    // zero at 0.45 s and the route is gone at 0.55 s, so the closing keeps its own length.
    s.pass(0.45);
    EXPECT_GT(route->animation()->value(), 0);
    s.pass(0.1);
    EXPECT_FALSE(s.route());
}

TEST(PopupMorph, GoldensAtThreeInstantsOfTheOpeningAndTheClosing) {
    struct Instant {
        const char *name;
        bool closing;
        double seconds;
    };
    // The seconds count from the tap for an opening and from the dismissal for a closing.
    const Instant instants[] = {
        {"popup-open-1", false, 0.06}, {"popup-open-2", false, 0.15}, {"popup-open-3", false, 0.3},
        {"popup-close-1", true, 0.08}, {"popup-close-2", true, 0.22}, {"popup-close-3", true, 0.4},
    };
    for (const Instant &instant : instants) {
        // A new scene for each instant, so no picture depends on what an earlier one left behind.
        PopupScene s;
        ASSERT_TRUE(s.navigator && s.box);
        QTest::mouseClick(s.window(), Qt::LeftButton, Qt::NoModifier, s.centreOf(s.box));
        const double pushed = s.now;
        // The morph is there right after the tap, before any test time passes. It belongs to the
        // popup's content, which goes away after closing, so a guarded pointer is held and checked
        // again once the clock has moved.
        QPointer<overlays::PopupMorph> morph = s.morph();
        ASSERT_TRUE(morph) << instant.name;
        if (instant.closing) {
            // The closing starts from a fully open popup, so its pictures do not depend on a half
            // finished opening.
            s.pass(0.6);
            ASSERT_TRUE(s.route());
            s.route()->dismiss();
            const double popped = s.now;
            s.at(popped + instant.seconds);
        } else {
            s.at(pushed + instant.seconds);
        }
        ASSERT_TRUE(morph) << instant.name;
        // This holds without a GPU too: the card must have a size in mid-movement even where the
        // pictures are not compared.
        EXPECT_FALSE(morph->cardRect().isEmpty()) << instant.name;
        if (s.harness.softwareRendering()) {
            continue;
        }
        EXPECT_TRUE(test::matchesGolden(s.harness.grab(), QString::fromLatin1(instant.name), kPopupTolerance))
            << instant.name;
    }
}

TEST(PopupValueText, MidChangeBothTextsShowAndTheBoxResizes) {
    // The text is anchored at its right edge, so a change of its width shows on the left. The
    // alias lets the test set the value through the root.
    test::ClockScene s(QSize(240, 60), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Overlays
Rectangle {
    width: 240; height: 60; color: "white"
    property alias value: text.value
    PopupValueText { id: text; objectName: "valueText"; anchors.right: parent.right; anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter; value: "Automatic selection" }
}
)");
    ASSERT_TRUE(s.root);
    QQuickItem *text = s.item("valueText");
    ASSERT_TRUE(text);
    // The resting width of the long text, measured before the change begins.
    const double wide = text->implicitWidth();
    s.root->setProperty("value", QStringLiteral("Off"));
    const double changed = s.now;
    s.at(changed + 0.1);
    EXPECT_LT(text->implicitWidth(), wide);
    // Counts the children that have a property called leaving, whatever its value, so the arriving
    // text counts as well as the departing one and other children do not.
    const auto texts = [text] {
        int n = 0;
        for (QQuickItem *child : text->childItems()) {
            n += child->property("leaving").isValid() ? 1 : 0;
        }
        return n;
    };
    // Both texts are there mid-change; the old one goes after 40 %.
    EXPECT_EQ(texts(), 2);
    if (!s.harness.softwareRendering()) {
        EXPECT_TRUE(test::matchesGolden(s.harness.grab(), QStringLiteral("value-text-mid-change"), kPopupTolerance));
    }
    // By this time the old text has been removed and not merely made invisible, since the count
    // goes by items.
    s.at(changed + 0.35);
    EXPECT_EQ(texts(), 1);
    // The same value again changes nothing.
    s.root->setProperty("value", QStringLiteral("Off"));
    s.at(s.now + 0.05);
    EXPECT_EQ(texts(), 1);
}

} // namespace
