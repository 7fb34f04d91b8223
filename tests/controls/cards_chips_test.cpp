// Cards, the tonal button, the chips and the switch's press look in a real
// window: the card's looks and its inert form, a frosted card inside
// another taking the outer frost instead of a second pane, the disabled
// tonal button, the chip's delete button, the expiry chip's colour at and
// around now, the chip title leaving the expiry chip out of a narrow row,
// and the pressed thumb's shadow, or its lens with glass on.
#include "tests/support/view/accessibility.h"
#include "tests/support/view/clock_scene.h"
#include "veltrin/kit/elastic_press.h"

#include <QColor>
#include <QDateTime>
#include <QQmlComponent>
#include <gtest/gtest.h>
#include <memory>

// The cards' glass look (the other modules are imported beside the rows).

using namespace veltrin;

namespace {

// A misspelt or absent property gives an invalid QColor, which shows up as a failed comparison
// with the expected colour and not as a crash.
QColor colorOf(QObject *object, const char *name) { return object->property(name).value<QColor>(); }

} // namespace

TEST(Cards, EachLookTakesItsColoursAndAnInertCardIgnoresPressesInTheEnabledColours) {
    test::ClockScene scene(QSize(320, 240), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Controls
Column {
    width: 320; height: 240
    property int presses: 0
    CommonCard { objectName: "plain"; width: 300; height: 40; activated: function() { parent.presses += 1; } }
    CommonCard { objectName: "filled"; width: 300; height: 40; selected: true; selectedFill: true }
    CommonCard { objectName: "stroked"; width: 300; height: 40; selected: true; selectedStroke: true }
    CommonCard { objectName: "error"; width: 300; height: 40; error: true }
    CommonCard { objectName: "inert"; width: 300; height: 40; inert: true; activated: function() { parent.presses += 1; } }
}
)");
    ASSERT_TRUE(scene.root);
    struct Look {
        const char *name;
        QColor background;
        QColor foreground;
        QColor icon;
    };
    const Theme &theme = scene.theme;
    // The stroked and inert rows expect the same colours as plain: a selection stroke leaves the
    // fill alone, and an inert card is not dimmed.
    const Look looks[] = {
        {"plain", theme.surfaceColor(SurfaceScope::Card), theme.onSurfaceVariant(), theme.primary()},
        {"filled", theme.primary(), theme.onPrimary(), theme.onPrimary()},
        {"stroked", theme.surfaceColor(SurfaceScope::Card), theme.onSurfaceVariant(), theme.primary()},
        {"error", theme.role(QStringLiteral("errorContainer")), theme.role(QStringLiteral("onErrorContainer")),
         theme.role(QStringLiteral("onErrorContainer"))},
        {"inert", theme.surfaceColor(SurfaceScope::Card), theme.onSurfaceVariant(), theme.primary()},
    };
    for (const Look &look : looks) {
        QQuickItem *card = scene.item(look.name);
        ASSERT_TRUE(card) << look.name;
        EXPECT_EQ(colorOf(card, "backgroundColor"), look.background) << look.name;
        // Without glass the drawn fill is the background itself. The two part only under glass,
        // which the next test covers.
        EXPECT_EQ(colorOf(card, "fillColor"), look.background) << look.name;
        EXPECT_EQ(colorOf(card, "foregroundColor"), look.foreground) << look.name;
        EXPECT_EQ(colorOf(card, "iconColor"), look.icon) << look.name;
    }
    // The cards are 40 high with no spacing, so y 20 is the middle of "plain" (0 to 40) and y 180
    // the middle of "inert" (160 to 200).
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_EQ(scene.root->property("presses").toInt(), 1);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, QPoint(150, 180));
    // "inert" has a handler that would count, so a total still at 1 shows that the press never
    // reached it.
    EXPECT_EQ(scene.root->property("presses").toInt(), 1);
    EXPECT_FALSE(scene.item("inert")->property("pressable").toBool());
}

TEST(Cards, AGlassCardInsideAnotherTakesTheOuterFrostInsteadOfASecondPane) {
    test::ClockScene scene(QSize(320, 200), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Controls
Item {
    width: 320; height: 200
    LiquidGlassScope.enabled: true
    LiquidGlassScope.quality: LiquidGlassQuality.Ultra
    CommonCard {
        objectName: "outer"; width: 300; height: 180
        CommonCard { objectName: "inner"; x: 20; y: 20; width: 200; height: 60 }
        CommonCard { objectName: "filledInner"; x: 20; y: 100; width: 200; height: 60; selected: true; selectedFill: true }
    }
}
)");
    QQuickItem *outer = scene.item("outer");
    QQuickItem *inner = scene.item("inner");
    ASSERT_TRUE(outer && inner);
    // Only the outer card draws a glass pane. The inner one gives up its own and reports that it
    // lies inside frost, which is what thins its fill below.
    EXPECT_TRUE(outer->property("glassPane").toBool());
    EXPECT_FALSE(inner->property("glassPane").toBool());
    EXPECT_TRUE(inner->property("frostedInside").toBool());
    // A level above the outer card's colour: its alpha times the frost's 0.45.
    const QColor background = colorOf(inner, "backgroundColor");
    // With an opaque background the expected alpha is 0.45. The tolerance leaves room for the
    // rounding of colour channels.
    EXPECT_NEAR(colorOf(inner, "fillColor").alphaF(), background.alphaF() * 0.45, 0.01);
    // A filled card keeps its fill inside the glass.
    QQuickItem *filled = scene.item("filledInner");
    // The filled card is compared exactly, alpha included, so the 0.45 must not be applied to it.
    EXPECT_EQ(colorOf(filled, "fillColor"), scene.theme.primary());
}

TEST(TonalButtons, AButtonWithoutAHandlerIsDisabledAndDoesNotSwell) {
    test::ClockScene scene(QSize(320, 100), R"(
import QtQuick
import Veltrin.Controls
Row {
    width: 320; height: 100
    TonalButtonTheme.size: TonalButtonTheme.Section
    property int presses: 0
    TonalButton { objectName: "live"; label: "Update"; glyph: "refresh"; activated: function() { parent.presses += 1; } }
    TonalButton { objectName: "dead"; label: "Update"; size: TonalButtonTheme.Compact }
}
)");
    QQuickItem *live = scene.item("live");
    QQuickItem *dead = scene.item("dead");
    ASSERT_TRUE(live && dead);
    // "live" takes its 36 from the Section size set on the row, while "dead" names Compact itself
    // and gets 32: a button's own size wins over the theme's.
    EXPECT_DOUBLE_EQ(live->height(), 36);
    EXPECT_DOUBLE_EQ(dead->height(), 32);
    EXPECT_TRUE(live->property("pressEnabled").toBool());
    // Nothing in the scene disables "dead"; the lack of an activated handler is enough.
    EXPECT_FALSE(dead->property("pressEnabled").toBool());
    const QColor disabled = colorOf(dead, "foregroundColor");
    // rgb() leaves the alpha out, so the colour and its 0.38 opacity are checked separately.
    EXPECT_EQ(disabled.rgb(), scene.theme.onSurface().rgb());
    EXPECT_NEAR(disabled.alphaF(), 0.38, 0.005);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, live->mapToScene(QPointF(20, 18)).toPoint());
    EXPECT_EQ(scene.root->property("presses").toInt(), 1);
}

TEST(TonalButtons, APressWhoseDragAScrollViewTakesSpringsBackLikeARelease) {
    // A Flickable puts its children into a content item, so the button needs parent.parent to
    // reach the counter.
    test::ClockScene scene(QSize(320, 200), R"(
import QtQuick
import Veltrin.Controls
Flickable {
    width: 320; height: 200
    contentHeight: 600
    property int presses: 0
    TonalButton { objectName: "button"; y: 20; label: "Update"; activated: function() { parent.parent.presses += 1 } }
}
)");
    QQuickItem *button = scene.item("button");
    ASSERT_TRUE(button);
    // Worked out once, before the drag: scrolling moves the button, but the finger's path has to
    // stay fixed in the window.
    const QPoint on = button->mapToScene(QPointF(20, 18)).toPoint();
    // Static, so repeated runs in one process share a single touch device.
    static QPointingDevice *touch = QTest::createTouchDevice();
    QTest::touchEvent(scene.harness.window(), touch).press(0, on);
    scene.runTo(0.3);
    EXPECT_TRUE(button->property("pressed").toBool());
    // The button must have risen clearly first, or the 0 after the drag would prove nothing.
    EXPECT_GT(button->property("lift").toDouble(), 0.5);
    // The drag passes the scroll view's threshold: it takes the touch point
    // from the button's mouse area while the finger is still down.
    for (int i = 1; i <= 10; ++i) {
        // Ten moves of 12 px, 120 in all. They come one by one because the scroll view decides
        // from successive moves when to take the finger.
        QTest::touchEvent(scene.harness.window(), touch).move(0, on + QPoint(0, 12 * i));
    }
    scene.runTo(1.5);
    // Checked while the finger is still down: losing the touch point alone has to end the press
    // and bring the lift back to exactly 0.
    EXPECT_FALSE(button->property("pressed").toBool());
    EXPECT_DOUBLE_EQ(button->property("lift").toDouble(), 0);
    // Ends the touch sequence. The button lost the finger earlier, so this release must not count
    // as a click.
    QTest::touchEvent(scene.harness.window(), touch).release(0, on + QPoint(0, 120));
    scene.runTo(2);
    EXPECT_EQ(scene.root->property("presses").toInt(), 0);
}

// The kit's buttons swell by 0.4 of their press under a mouse and back
// when it leaves, and a click still reaches them.
TEST(TonalButtons, EachButtonSwellsUnderAMouseAndStillTakesItsClick) {
    struct Case {
        const char *what;
        const char *button;
    };
    // Each entry is QML pasted into the scene below. All of them count into root.presses and carry
    // the object name "button", so the loop can treat them alike.
    const Case cases[] = {
        {"tonal button",
         R"(TonalButton { objectName: "button"; label: "Update"; activated: function() { root.presses += 1 } })"},
        {"button group", R"(TonalButtonGroup { objectName: "button"
            TonalIconButton { name: "Refresh"; glyph: Glyphs.named("refresh"); activated: function() { root.presses += 1 } } })"},
        {"elastic button",
         R"(ElasticButton { objectName: "button"; text: "Agree"; kind: ElasticButton.Kind.Filled; onClicked: root.presses += 1 })"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The button sits in an item at (40, 40), which leaves (5, 5) as a place where the pointer
        // is off it.
        test::ClockScene scene(QSize(320, 120), QByteArray(R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
Item {
    id: root
    width: 320; height: 120
    property int presses: 0
    Item { x: 40; y: 40; width: 200; height: 40
        )") + c.button + R"( }
}
)");
        QQuickItem *button = scene.item("button");
        ASSERT_TRUE(button);
        auto *press = qobject_cast<kit::ElasticPress *>(button);
        // The press may be the named item itself or lie somewhere inside it. The cast covers the
        // first case, the search the second.
        press = press ? press : button->findChild<kit::ElasticPress *>();
        ASSERT_TRUE(press);
        const QPoint on = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        // Starts outside the button, so that the next move is a real entry and sets off the hover.
        QTest::mouseMove(scene.harness.window(), QPoint(5, 5));
        QTest::mouseMove(scene.harness.window(), on);
        // runTo() takes a point on the scene's clock, not a duration, hence now + 1 for one more
        // second.
        scene.runTo(scene.now + 1);
        EXPECT_NEAR(press->lift(), 0.4, 1e-3);
        QTest::mouseMove(scene.harness.window(), QPoint(5, 5));
        scene.runTo(scene.now + 1);
        EXPECT_NEAR(press->lift(), 0, 1e-3);
        // The scene is new for each case, so the counter starts at 0 and one click must make it
        // exactly 1.
        QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, on);
        EXPECT_EQ(scene.root->property("presses").toInt(), 1);
    }
}

TEST(Chips, TheDeleteButtonCallsItsHandlerAndTheExpiryChipTurnsOnceTheDatePassed) {
    // Taken before the scene is built. The margins of 5 seconds back and 3 days ahead keep both
    // chips on their side of now however long the setup takes.
    const QDateTime now = QDateTime::currentDateTime();
    test::ClockScene scene(QSize(320, 120), R"(
import QtQuick
import Veltrin.Controls
Column {
    width: 320; height: 120
    property int deletions: 0
    property date past
    property date future
    CommonChip { objectName: "keyword"; label: "hk"; deleted: function() { parent.deletions += 1; } }
    ExpireChip { objectName: "past"; expiry: parent.past }
    ExpireChip { objectName: "future"; expiry: parent.future }
}
)");
    // The dates are set after the chips exist, so expired and the tone have to follow a changed
    // expiry and not just the one at creation.
    scene.root->setProperty("past", now.addSecs(-5));
    scene.root->setProperty("future", now.addDays(3));
    QQuickItem *keyword = scene.item("keyword");
    ASSERT_TRUE(keyword);
    // Searched inside the keyword chip, so it is this chip's own delete button.
    QQuickItem *button = keyword->findChild<QQuickItem *>(QStringLiteral("chipDelete"));
    ASSERT_TRUE(button);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, button->mapToScene(QPointF(7, 7)).toPoint());
    EXPECT_EQ(scene.root->property("deletions").toInt(), 1);

    EXPECT_TRUE(scene.item("past")->property("expired").toBool());
    // The colour goes with the flag: the error role once expired, primary before that.
    EXPECT_EQ(colorOf(scene.item("past"), "tone"), scene.theme.role(QStringLiteral("error")));
    EXPECT_FALSE(scene.item("future")->property("expired").toBool());
    EXPECT_EQ(colorOf(scene.item("future"), "tone"), scene.theme.primary());
}

TEST(Chips, AChipTitleLeavesTheExpiryChipOutOfANarrowRow) {
    test::ClockScene scene(QSize(400, 80), R"(
import QtQuick
import Veltrin.Controls
Item {
    width: 400; height: 80
    property real rowWidth: 380
    ChipTitle {
        objectName: "title"; width: parent.rowWidth
        title: "Subscription of the office"; chipLabel: "Remote"; expiry: new Date(2030, 0, 1)
    }
}
)");
    QQuickItem *title = scene.item("title");
    ASSERT_TRUE(title);
    QQuickItem *expire = title->findChild<QQuickItem *>(QStringLiteral("expireChip"));
    QQuickItem *label = title->findChild<QQuickItem *>(QStringLiteral("labelChip"));
    ASSERT_TRUE(expire && label);
    EXPECT_TRUE(expire->isVisible());
    EXPECT_TRUE(label->isVisible());
    // At 380 both chips fit; at 160 the expiry chip goes and the label stays. The result is read
    // at once, so it must not depend on a later frame.
    scene.root->setProperty("rowWidth", 160);
    EXPECT_FALSE(expire->isVisible());
    EXPECT_TRUE(label->isVisible());
}

TEST(Switch, APressedThumbCastsItsShadowOrTurnsIntoALensWithGlassOn) {
    for (const bool glass : {false, true}) {
        // The flag is pasted into the QML as the word true or false, so glass is already set when
        // the switch is created.
        test::ClockScene scene(QSize(120, 60), QByteArray(R"(
import QtQuick
import Veltrin.Glass
import Veltrin.Controls
Item {
    width: 120; height: 60
    LiquidGlassScope.enabled: )") + (glass ? "true" : "false") +
                                                   R"(
    LiquidGlassScope.quality: LiquidGlassQuality.Ultra
    AppSwitch { objectName: "switch"; name: "Switch"; x: 30; y: 6; checked: false; onToggled: function(v) {} }
}
)");
        QQuickItem *toggle = scene.item("switch");
        ASSERT_TRUE(toggle);
        QQuickItem *visual = toggle->findChild<QQuickItem *>(QStringLiteral("switchVisual"));
        QQuickItem *shadow = toggle->findChild<QQuickItem *>(QStringLiteral("thumbShadow"));
        QQuickItem *lens = toggle->findChild<QQuickItem *>(QStringLiteral("thumbLens"));
        ASSERT_TRUE(visual && shadow && lens);
        // Read before the press, because the check without glass compares the pressed colour with
        // this one.
        const QColor rest = colorOf(visual, "thumbColor");
        EXPECT_FALSE(shadow->isVisible());
        EXPECT_FALSE(lens->isVisible());

        // With the switch at (30, 6), the point (30, 24) inside it is the window's middle, (60,
        // 30).
        QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, toggle->mapToScene(QPointF(30, 24)).toPoint());
        scene.runTo(0.5);
        EXPECT_NEAR(toggle->property("pressValue").toDouble(), 1, 1e-6);
        // Exactly one of the two shows in each pass: the shadow without glass, the lens with it.
        EXPECT_EQ(shadow->isVisible(), !glass) << glass;
        EXPECT_EQ(lens->isVisible(), glass) << glass;
        const QColor pressed = colorOf(visual, "thumbColor");
        if (glass) {
            // The thumb's own colour gives way to the lens.
            EXPECT_NEAR(pressed.alphaF(), 0, 1e-3);
        } else {
            EXPECT_GT(pressed.lightnessF(), rest.lightnessF());
        }
        // Lets go of the button, so that the second pass does not begin with one still held.
        QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, toggle->mapToScene(QPointF(30, 24)).toPoint());
    }
}

TEST(TonalButtons, AThemeGivesTheButtonsBelowItsSizeAndTheGroupItsGlass) {
    test::ClockScene scene(QSize(320, 100), R"(
import QtQuick
import Veltrin.Controls
Item {
    width: 320; height: 100
    TonalButtonTheme.size: TonalButtonTheme.Bar
    TonalButtonTheme.glass: true
    TonalButtonGroup {
        objectName: "group"
        TonalIconButton { objectName: "search"; glyph: "search"; name: "Search"; activated: function() {} }
        TonalIconButton { glyph: "more"; name: "More"; activated: function() {} }
    }
    TonalButton { objectName: "plain"; x: 200; label: "Sort" }
}
)");
    QQuickItem *group = scene.item("group");
    ASSERT_TRUE(group);
    // Bar makes everything 44: the group, the icon button inside it and "plain", which lies
    // outside the group but below the same item. None of them sets a size of its own.
    EXPECT_DOUBLE_EQ(group->height(), 44);
    EXPECT_DOUBLE_EQ(scene.item("search")->width(), 44);
    EXPECT_DOUBLE_EQ(scene.item("search")->property("iconSize").toDouble(), 24);
    EXPECT_DOUBLE_EQ(scene.item("plain")->height(), 44);
    EXPECT_TRUE(group->property("glass").toBool());
    // The group's glass flag alone would not show that anything is drawn, so the item behind it is
    // checked too.
    EXPECT_TRUE(group->findChild<QQuickItem *>(QStringLiteral("groupGlass"))->isVisible());
}

TEST(CheckBox, ShowsTheOwnersValueAndOnlyAsksForTheOther) {
    test::ClockScene scene(QSize(200, 60), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Controls
Row {
    id: owner
    width: 200; height: 60
    property bool value: false
    property int asks: 0
    CommonCheckBox { objectName: "follows"; name: "Select"; value: owner.value
        changed: function(v) { owner.asks += 1; owner.value = v; } }
    CommonCheckBox { objectName: "ignores"; name: "Fixed"; changed: function(v) { owner.asks += 1; } }
    CommonCheckBox { objectName: "inert"; name: "Inert"; value: true }
}
)");
    ASSERT_TRUE(scene.root);
    EXPECT_TRUE(test::everyControlNamedIn(scene.root));
    QQuickWindow *window = scene.harness.window();
    // Clicks inside the named box, moves the clock on by 0.05 s and returns whether the box is
    // checked afterwards, not whether the click was taken.
    const auto click = [&](const char *name) {
        QQuickItem *box = scene.item(name);
        QTest::mouseClick(window, Qt::LeftButton, {}, box->mapToScene(QPointF(24, 24)).toPoint());
        scene.at(scene.now + 0.05);
        return box->property("checked").toBool();
    };
    // The click only asks for true. The box turns because the owner stores that value and the
    // binding brings it back.
    EXPECT_TRUE(click("follows"));
    EXPECT_EQ(scene.root->property("asks").toInt(), 1);
    // Space asks too; an owner that does not follow keeps the box as it was.
    QTest::keyClick(window, Qt::Key_Space);
    // The click left the focus on "follows", so Space asks it for the opposite: the owner stores
    // false and the count goes to 2.
    EXPECT_FALSE(scene.item("follows")->property("checked").toBool());
    // Its handler counts the request but never changes value, so the box must stay unchecked and
    // not flip by itself.
    EXPECT_FALSE(click("ignores"));
    // Two requests from "follows", by click and by Space, and one from "ignores".
    EXPECT_EQ(scene.root->property("asks").toInt(), 3);
    // Without a handler it is disabled.
    EXPECT_FALSE(scene.item("inert")->isEnabled());
    // True here means unchanged: the box began checked, and a click that got through would have
    // asked for false.
    EXPECT_TRUE(click("inert"));
    EXPECT_EQ(scene.root->property("asks").toInt(), 3);
}

// A selectable row: its checkbox shows the owner's selection and asks to
// toggle it; a tap on the row opens the item, or toggles while the list
// selects.
TEST(CheckBox, ASelectableRowTogglesWhileSelectingAndOpensOtherwise) {
    test::ClockScene scene(QSize(320, 80), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Controls
Item {
    id: owner
    width: 320; height: 80
    property bool chosen: false
    property bool selecting: false
    property int opens: 0
    SelectedDecorationListItem {
        objectName: "row"
        width: 320
        title: "Home Wi-Fi"
        selected: owner.chosen
        selectionMode: owner.selecting
        select: function() { owner.chosen = !owner.chosen }
        open: function() { owner.opens += 1 }
    }
}
)");
    ASSERT_TRUE(scene.root);
    EXPECT_TRUE(test::everyControlNamedIn(scene.root));
    QQuickItem *row = scene.item("row");
    QQuickItem *box = scene.item("selectionBox");
    ASSERT_TRUE(row && box);
    QQuickWindow *window = scene.harness.window();
    // Takes the point in the item's own coordinates, so the same helper serves the row and the box
    // inside it.
    const auto click = [&](QQuickItem *item, QPointF at) {
        QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(at).toPoint());
        scene.at(scene.now + 0.05);
    };
    const QPointF onTitle(40, row->height() / 2);
    // Outside selection mode a tap on the title opens the item and leaves the selection alone.
    click(row, onTitle);
    EXPECT_EQ(scene.root->property("opens").toInt(), 1);
    EXPECT_FALSE(scene.root->property("chosen").toBool());
    // The checkbox toggles even outside selection mode, which is how a first item can be chosen.
    click(box, QPointF(24, 24));
    EXPECT_TRUE(scene.root->property("chosen").toBool());
    EXPECT_TRUE(box->property("checked").toBool());
    scene.root->setProperty("selecting", true);
    // The same tap as before now toggles: chosen goes from true back to false, and opens stays at
    // 1.
    click(row, onTitle);
    EXPECT_FALSE(scene.root->property("chosen").toBool());
    EXPECT_EQ(scene.root->property("opens").toInt(), 1);
}

TEST(ControlNames, ANamedControlCannotBeMadeWithoutItsName) {
    // An empty scene is enough: the test needs its engine, not its window.
    test::ClockScene scene(QSize(60, 60), "import QtQuick\nItem {}\n");
    for (const char *control : {"AppSwitch", "TonalIconButton", "CommonCheckBox"}) {
        QQmlComponent component(&scene.harness.engine());
        component.setData(QByteArray("import QtQuick\nimport Veltrin.Controls\n") + control + " {}\n", QUrl());
        // create() returns null when a required property is left unset. A control that was made
        // after all would belong to the caller, hence the unique_ptr.
        std::unique_ptr<QObject> made(component.create());
        EXPECT_FALSE(made) << control;
        // The message has to mention name, which ties the failure to the missing property and not
        // to any error at all.
        EXPECT_TRUE(component.errorString().contains(QStringLiteral("name"))) << control;
    }
}
