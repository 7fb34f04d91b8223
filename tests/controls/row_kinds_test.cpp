// The options row and the open row in a real window: a tap on the options
// row opens the popup menu over its value button (the options in order, the
// current one checked) and a picked row reaches the owner; the open row opens its page out of
// itself on the phone layout, pushes it otherwise, and hands the page's
// result to the owner, or, with forceFull off on the desktop, shows it in a
// side sheet. The section furniture: the header's padding and actions, the
// frosted group, the footer, the gap and the indicator; the top title alignment; a toggle row
// is one node for a screen reader.
#include "tests/controls/item_tree.h"
#include "tests/support/view/accessibility.h"
#include "tests/support/view/clock_scene.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/popup_route.h"

#include <gtest/gtest.h>

using namespace veltrin;

// The route from tap to owner: the row pushes a popup on the navigator, the popup lists the
// options under the labels from labelOf, and a pick comes back through changed with the option
// itself.
TEST(ListRows, AnOptionsRowOpensItsMenuOverTheValueAndReportsThePick) {
    test::ClockScene scene(QSize(320, 320), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Controls
Item {
    id: owner
    width: 320; height: 320
    ViewScope.isMobile: false
    property string mode: "rule"
    property int calls: 0
    Navigator {
        objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component {
            Item {
                ListItem {
                    objectName: "row"; y: 200; width: 320; title: "Mode"; kind: ListItem.Options
                    options: ["rule", "global", "direct"]
                    value: owner.mode
                    labelOf: function(option) { return option.toUpperCase(); }
                    changed: function(option) { owner.calls += 1; owner.mode = option; }
                }
            }
        }
    }
}
)");
    auto *navigator = scene.item<navigation::Navigator>("nav");
    ASSERT_TRUE(navigator);
    // Gives the navigator time to bring up its initial page, without which there is no row to tap.
    scene.runTo(0.5);
    QQuickWindow *window = scene.harness.window();
    // A tap on the title opens the menu the value button anchors.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(40, 228));
    scene.runTo(1.2);
    // An open menu is a route like a page, so it is the navigator's current one. The cast gives
    // null for any other kind and the test stops there.
    auto *popup = qobject_cast<navigation::CommonPopupRoute *>(navigator->current());
    ASSERT_TRUE(popup);
    QQuickItem *value = test::findNamed(scene.root, QStringLiteral("optionsValue"));
    ASSERT_TRUE(value);
    // The anchor is in scene coordinates and must be the value button's rectangle, although the
    // tap was on the title: the row always hands over the button and not the point that was
    // touched.
    EXPECT_EQ(popup->anchorRect(), value->mapRectToScene(QRectF(0, 0, value->width(), value->height())));
    EXPECT_EQ(popup->placementValue(), int(navigation::PopupPlacement::OverAnchorEnd));

    // One row per option in order, the current one checked.
    QObject *body = popup->content()->property("body").value<QObject *>();
    ASSERT_TRUE(body);
    const QJSValue items = body->property("items").value<QJSValue>();
    ASSERT_EQ(items.property("length").toInt(), 3);
    // labelOf turns "rule" into "RULE", so these are the shown texts; the options themselves stay
    // in lower case.
    const char *labels[] = {"RULE", "GLOBAL", "DIRECT"};
    for (quint32 i = 0; i < 3; ++i) {
        EXPECT_EQ(items.property(i).property("label").toString(), QString::fromLatin1(labels[i]));
        // mode starts as "rule", the first option, so the check mark belongs to index 0.
        EXPECT_EQ(items.property(i).property("checked").toBool(), i == 0) << i;
    }
    // The entry's object name contains its label, not its option. The search starts at the popup's
    // content, so nothing on the page below can match.
    QQuickItem *direct = test::findNamed(popup->content(), QStringLiteral("menuRow DIRECT"));
    ASSERT_TRUE(direct);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      direct->mapToScene(QPointF(direct->width() / 2, direct->height() / 2)).toPoint());
    scene.runTo(2.5);
    EXPECT_EQ(scene.root->property("calls").toInt(), 1);
    // The owner gets the option "direct" and not the label "DIRECT"; labels are for display.
    EXPECT_EQ(scene.root->property("mode").toString(), QStringLiteral("direct"));
    // Asks the navigator again instead of using the popup pointer, which is not to be relied on
    // once the menu has closed.
    EXPECT_FALSE(qobject_cast<navigation::CommonPopupRoute *>(navigator->current()));
}

// All three ways of opening are run through the same steps, and they differ just in the kind of
// route. Depth, the result passed to pop and the callback have to behave alike in each.
TEST(ListRows, AnOpenRowOpensItsPageOutOfItselfOnThePhoneOrPushesItAndReportsItsResult) {
    // With forceFull off the desktop shows the page in a side sheet.
    const struct {
        const char *name;
        bool mobile;
        bool forceFull;
        // The expected outcome: true just for the case with both mobile and forceFull off.
        bool sideSheet;
    } cases[] = {
        {"phone", true, true, false}, {"desktop", false, true, false}, {"desktop, side sheet", false, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The two flags are spliced into the QML text as literals, so they already hold when the
        // page and the row are created and no later change can play a part.
        test::ClockScene scene(QSize(600, 300), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Controls
Item {
    id: owner
    width: 600; height: 300
    ViewScope.isMobile: )" + QByteArray(c.mobile ? "true" : "false") +
                                                    R"(
    property var result: "none"
    Navigator {
        objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component {
            Rectangle {
                color: "gray"
                ListOpenItem {
                    objectName: "open"; title: "Hosts"; forceFull: )" +
                                                    QByteArray(c.forceFull ? "true" : "false") + R"(
                    page: Component { Rectangle { objectName: "hostsPage"; color: "white"; implicitWidth: 300 } }
                    pageClosed: function(value) { owner.result = value; }
                }
            }
        }
    }
}
)");
        auto *navigator = scene.item<navigation::Navigator>("nav");
        ASSERT_TRUE(navigator);
        scene.runTo(0.5);
        // The starting depth has to be known, as the checks below count from it.
        ASSERT_EQ(navigator->depth(), 1);
        QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, QPoint(60, 28));
        scene.runTo(2.0);
        // The side sheet counts as a route too, so the depth is 2 in each case.
        ASSERT_EQ(navigator->depth(), 2);
        // The class is compared by its name as text, which spares this test the header of the
        // sheet. If the class is renamed, just the side sheet case will notice, since the other
        // two expect no match. The real class name is printed on failure.
        EXPECT_EQ(navigator->current()->inherits("veltrin::sheets::ModalSideSheetRoute"), c.sideSheet)
            << navigator->current()->metaObject()->className();
        // The value given to pop travels through the row's pageClosed callback into the owner's
        // result. That starts as "none", so a callback that is not run shows up below.
        navigator->pop(QStringLiteral("saved"));
        scene.runTo(3.5);
        EXPECT_EQ(navigator->depth(), 1);
        EXPECT_EQ(scene.root->property("result").toString(), QStringLiteral("saved"));
    }
}

// The lock is set as an attached property on the item around the first row. It has to reach rows
// inside that item and must not leak to the row next to it.
TEST(ListRows, ALockPublishedAboveFollowsTheTitleAndNoneShowsWithout) {
    test::ClockScene scene(QSize(320, 140), R"(
import QtQuick
import Veltrin.Controls
Column {
    width: 320; height: 140
    Item {
        width: 320; height: 56
        TitleBadge.lock: Component { Rectangle { width: 16; height: 16; color: "gray" } }
        ListItem { objectName: "managed"; width: 320; title: "Allow LAN"; tapped: function() {} }
    }
    ListItem { objectName: "free"; width: 320; title: "Allow LAN"; tapped: function() {} }
}
)");
    QQuickItem *managed = test::findNamed(scene.root, QStringLiteral("managed"));
    QQuickItem *free = test::findNamed(scene.root, QStringLiteral("free"));
    ASSERT_TRUE(managed && free);
    // Searched from the row and not from the root, since both rows contain an item of this name.
    QQuickItem *lock = test::findNamed(managed, QStringLiteral("titleBadge"));
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->property("active").toBool());
    // The badge takes its width from the published component, which is 16 px wide.
    EXPECT_DOUBLE_EQ(lock->width(), 16);
    // The badge item exists in the free row as well and is merely inactive. The lookup relies on
    // that, as its result is used without a check.
    EXPECT_FALSE(test::findNamed(free, QStringLiteral("titleBadge"))->property("active").toBool());
}

TEST(ListSections, HeaderFooterGapIndicatorAndTheirPadding) {
    test::ClockScene scene(QSize(360, 640), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Controls
Column {
    width: 360
    LiquidGlassScope.enabled: true
    LiquidGlassScope.quality: LiquidGlassQuality.Ultra
    ListSection {
        objectName: "section"
        width: 360
        title: "Network"
        footer: "Applies on the next connection"
        ListItem { objectName: "row"; title: "Allow LAN"; tapped: function() {} }
    }
    ListSectionGap { objectName: "gap" }
    ListHeader { objectName: "one"; title: "One"; actions: [{ glyph: "add", name: "Add", activated: function() {} }] }
    ListHeader {
        objectName: "two"; title: "Two"
        actions: [{ glyph: "add", name: "Add", activated: function() {} }, { glyph: "edit", name: "Edit", activated: function() {} }]
    }
    ListHeader {
        objectName: "five"; title: "Five"
        trailing: Component { Rectangle { objectName: "badge"; implicitWidth: 20; implicitHeight: 20 } }
        actions: ["a", "b", "c", "d", "e"].map(n => ({ glyph: "add", name: n, activated: function() {}, loading: n === "e" }))
    }
    DisclosureIndicator { objectName: "indicator" }
}
)");
    ASSERT_TRUE(scene.root);
    // Sizes and positions are read below, so the scene first gets a frame in which to lay itself
    // out.
    scene.at(0.1);
    QQuickItem *header = test::findNamed(scene.root, QStringLiteral("sectionHeader"));
    QQuickItem *title = test::findNamed(header, QStringLiteral("headerTitle"));
    QQuickItem *row = test::findNamed(scene.root, QStringLiteral("row"));
    ASSERT_TRUE(header && title && row);
    // Padding 24 over and 8 under, less the section button's overhang
    // around the title (a 36 px button, at least 6 under).
    const qreal line = title->height();
    const qreal overhang = (36 - line) / 2;
    EXPECT_NEAR(title->mapToItem(header, QPointF()).y(),
                std::max<qreal>(0, 24 - overhang) + std::max<qreal>(0, overhang), 0.5);
    // Measured in the root's coordinates from the bottom of the title to the top of the row, as
    // the two have different parents.
    const qreal under = row->mapToItem(scene.root, QPointF()).y() - title->mapToItem(scene.root, QPointF(0, line)).y();
    EXPECT_NEAR(under, std::max<qreal>(6, 8 - overhang) + std::max<qreal>(0, overhang), 0.5);
    EXPECT_LT(under, 24);
    QQuickItem *footer = test::findNamed(scene.root, QStringLiteral("sectionFooter"));
    ASSERT_TRUE(footer);
    // The footer item starts right where the row ends; the visible distance is its own top padding
    // of 8, checked next.
    EXPECT_NEAR(footer->mapToItem(scene.root, QPointF()).y(), row->mapToItem(scene.root, QPointF(0, row->height())).y(),
                0.5);
    EXPECT_DOUBLE_EQ(footer->property("topPadding").toDouble(), 8);
    EXPECT_DOUBLE_EQ(test::findNamed(scene.root, QStringLiteral("gap"))->height(), 24);
    // With glass the rows stand on the group's one frosted surface.
    QQuickItem *group = test::findNamed(scene.root, QStringLiteral("sectionGroup"));
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->isAncestorOf(row));
    // The first child lies beneath its later siblings, so this is the surface under the rows.
    // value(0) gives null for an empty list, where indexing would be out of range.
    EXPECT_TRUE(group->childItems().value(0) && group->childItems().value(0)->isVisible());
    // With a single row the group is exactly as high as that row, so the frosted surface adds no
    // padding of its own.
    EXPECT_DOUBLE_EQ(group->height(), row->height());
    QQuickItem *indicator = test::findNamed(scene.root, QStringLiteral("indicator"));
    EXPECT_EQ(QSizeF(indicator->width(), indicator->height()), QSizeF(48, 48));

    // One action: a springy button of its own; two: one group; five: a
    // group of two and three springy buttons, the loading one disabled.
    const struct {
        const char *header;
        bool group;
        int singles;
    } cases[] = {{"one", false, 1}, {"two", true, 0}, {"five", true, 3}};
    for (const auto &c : cases) {
        QQuickItem *item = test::findNamed(scene.root, QString::fromLatin1(c.header));
        ASSERT_TRUE(item) << c.header;
        // The group item is there even with a single action and is then hidden, so the test asks
        // for visibility and not for existence.
        EXPECT_EQ(test::findNamed(item, QStringLiteral("headerGroup"))->isVisible(), c.group) << c.header;
        int singles = 0;
        // Looks just at the direct children of the actions row, so buttons that sit inside the
        // group are not counted as singles.
        for (QQuickItem *child : test::findNamed(item, QStringLiteral("headerActions"))->childItems())
            singles += child->objectName() == QLatin1String("headerAction") ? 1 : 0;
        EXPECT_EQ(singles, c.singles) << c.header;
        EXPECT_GE(item->height(), 36) << c.header;
    }
    // The badge comes from the trailing component of the header with five actions: a header can
    // show both side by side.
    EXPECT_TRUE(test::findNamed(scene.root, QStringLiteral("badge")));
}

TEST(ListRows, TopAlignmentAndAToggleRowIsOneNodeForAScreenReader) {
    test::ClockScene scene(QSize(320, 200), R"(
import QtQuick
import Veltrin.Controls
Column {
    width: 320
    ListItem {
        objectName: "top"; width: 320; title: "Allow LAN"; subtitle: "Other devices may connect"
        titleAlignment: ListItem.Top
        leading: Component { Rectangle { objectName: "lead"; implicitWidth: 20; implicitHeight: 20 } }
        minVerticalPadding: 30
        tapped: function() {}
    }
    ListItem { objectName: "toggle"; width: 320; title: "Allow LAN"; kind: ListItem.Toggle; changed: function(v) {} }
}
)");
    ASSERT_TRUE(scene.root);
    scene.at(0.1);
    QQuickItem *top = test::findNamed(scene.root, QStringLiteral("top"));
    QQuickItem *lead = test::findNamed(top, QStringLiteral("lead"));
    ASSERT_TRUE(lead);
    // The large padding tells the two alignments apart: a 20 px item centred beside two lines of
    // text would start lower than 30.
    EXPECT_NEAR(lead->mapToItem(top, QPointF()).y(), 30, 0.5); // at the text's top, not centred

    // A toggle row and the switch inside it could each appear as a check box, which a screen
    // reader would read out twice. The upper row has the same title but is no toggle, so it must
    // not be counted either.
    int checkBoxes = 0;
    for (const test::AccessibleNode &node : test::accessibleTreeOf(scene.harness.window()))
        checkBoxes += node.role == QAccessible::CheckBox && node.name == QLatin1String("Allow LAN") ? 1 : 0;
    EXPECT_EQ(checkBoxes, 1);
}
