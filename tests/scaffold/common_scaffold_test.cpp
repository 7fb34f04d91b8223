// The page frame in a real window on the animation clock's test time:
// seven actions fold into the search group and the overflow menu; pressing
// search morphs the button into a focused field and Escape returns it; a
// keyword strip takes the bar inset; sort mode keeps only its toggle; in
// a sheet the bar is the sheet's tool bar; the title menu opens its popup.
#include "tests/support/view/clock_scene.h"
#include "veltrin/glass/page_backdrop.h"
#include "veltrin/kit/scopes.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/popup_route.h"
#include "veltrin/scaffold/scaffold_state.h"
#include "veltrin/scaffold/scroll_bar.h"
#include "veltrin/scaffold/search_motion.h"
#include "veltrin/sheets/sheet_functions.h"
#include "veltrin/sheets/sheet_route.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QStyleHints>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veltrin;
using scaffold::ScaffoldState;
using scaffold::SearchMotion;

namespace {

// The page most of the tests here share. Its root properties record what the callbacks do:
// searched gathers the handler's texts, menu keeps the entries the menu opener was given, and
// pressed holds the index of the last action run (-1 for none). Some tests edit this text with
// replace(), which leaves it unchanged when nothing matches, so the title line and the isMobile
// line must keep their exact wording. act(i) returns a new function per index, so each action
// reports its own number. searched is assigned a new array by concat, since an in-place push would
// not signal a change.
const QByteArray kPage = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Scaffold
Item {
    id: root
    width: 480; height: 360
    ViewScope.isMobile: false
    property var searched: []
    property var menu: null
    property int pressed: -1
    function act(i) { return function() { root.pressed = i } }
    CommonScaffold {
        objectName: "scaffold"
        anchors.fill: parent
        title: "Connections"
        actions: [0, 1, 2, 3, 4, 5, 6].map(i => ({ glyph: Glyphs.named("refresh"), tooltip: "action " + i, onPressed: root.act(i) }))
        searchHandler: function(text) { root.searched = root.searched.concat([text]) }
        menuOpener: function(entries, anchor) { root.menu = entries }
        Rectangle { objectName: "bodyContent"; anchors.fill: parent; color: "transparent" }
    }
}
)";

// Searches depth first, starting with the item itself, and returns the first match in childItems
// order or null. It walks visual children, not QObject children, because items made by delegates
// and loaders hang in the visual tree without always being QObject children of it. An item with
// the right name but the wrong type does not end the search; its children are still tried. The
// item passed in must not be null, as its name is read at once.
template <typename T = QQuickItem> T *find(QQuickItem *item, const QString &name) {
    if (item->objectName() == name) {
        if (auto *t = qobject_cast<T *>(item)) {
            return t;
        }
    }
    for (QQuickItem *child : item->childItems()) {
        if (T *found = find<T>(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Maps the centre through the item's transforms into scene coordinates, which the mouse events
// take as window coordinates, and rounds it to a whole pixel. The result is a snapshot: take it
// anew after anything has moved.
QPoint centreOf(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

} // namespace

// The page's menuOpener stands in for a popup here, so the entries can be read and run directly
// without any route being pushed.
TEST(CommonScaffold, SevenActionsFoldIntoTheSearchGroupAndTheOverflowMenu) {
    test::ClockScene scene(QSize(480, 360), kPage);
    ASSERT_TRUE(scene.root);
    auto *state = scene.root->findChild<ScaffoldState *>();
    ASSERT_TRUE(state);
    // The search button and the first action share the group; the other
    // six wait in the overflow menu.
    ASSERT_EQ(state->groupButtons().size(), 2);
    EXPECT_TRUE(state->searchInGroup());
    EXPECT_TRUE(state->singleButtons().isEmpty());
    const QVariantList overflow = state->overflowItems();
    ASSERT_EQ(overflow.size(), 6);
    for (int i = 0; i < 6; ++i) {
        // The labels come from the actions' tooltips. Action 0 stays in the bar, so entry i
        // belongs to action i + 1: entry 0 reads "action 1" and entry 5 reads "action 6".
        EXPECT_EQ(overflow[i].toMap().value("label").toString(), QStringLiteral("action %1").arg(i + 1));
    }
    QQuickItem *more = find(scene.root, "moreButton");
    ASSERT_TRUE(more);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(more);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("More"));
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(more));
    scene.at(0.05);
    // The click reached menuOpener, which stored the entries in the root's menu property. Before
    // that the property is null and would give an empty list.
    const QVariantList opened = scene.root->property("menu").toList();
    ASSERT_EQ(opened.size(), 6);
    // An entry runs its action.
    QJSValue run = opened[2].toMap().value("onPressed").value<QJSValue>();
    ASSERT_TRUE(run.isCallable());
    run.call();
    // Entry 2 is action 3, because the overflow starts at action 1. Running it calls the closure
    // made by act(3), which changes pressed from -1 to 3.
    EXPECT_EQ(scene.root->property("pressed").toInt(), 3);
}

TEST(CommonScaffold, SearchMorphsIntoAFocusedFieldAndEscapeReturnsIt) {
    test::ClockScene scene(QSize(480, 360), kPage);
    ASSERT_TRUE(scene.root);
    auto *state = scene.root->findChild<ScaffoldState *>();
    auto *motion = scene.root->findChild<SearchMotion *>();
    ASSERT_TRUE(state && motion);
    QQuickItem *button = find(scene.root, "searchButton");
    ASSERT_TRUE(button);
    // Taken in scene coordinates before the click, so that the end of the test can show the button
    // back at exactly the same place and size.
    const QRectF before = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));

    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(button));
    // Both are checked before the clock moves: the click itself opens the search and starts the
    // motion, without waiting for a frame.
    EXPECT_TRUE(state->searchOpen());
    EXPECT_TRUE(motion->running());
    scene.at(0.1);
    // Mid-morph: the pane is between the button and the field.
    QQuickItem *pane = find(scene.root, "searchPane");
    ASSERT_TRUE(pane);
    // At 0.1 the growth has left 0 and the title has begun to fade from 1. Only the direction is
    // pinned, so the curves may change without breaking this.
    EXPECT_GT(motion->growth(), 0);
    EXPECT_LT(motion->titleFade(), 1);
    scene.runTo(1.0);
    EXPECT_FALSE(motion->running());
    EXPECT_TRUE(state->searchShown());
    QQuickItem *input = find(scene.root, "searchInput");
    ASSERT_TRUE(input);
    // The keys below are sent to the window and not to the field, so they arrive only if the morph
    // has given the field the focus.
    EXPECT_TRUE(input->hasActiveFocus());
    // The wide bar's field: 280 wide, 20 px from the end.
    EXPECT_NEAR(pane->width(), 280, 0.5);
    // The right edge is at 480 - 20 = 460, which with a width of 280 puts the left edge at 180.
    // Half a pixel is allowed for rounding.
    EXPECT_NEAR(pane->x() + pane->width(), 480 - 20, 0.5);

    for (const char c : {'d', 'n', 's'}) {
        QTest::keyClick(scene.harness.window(), c);
    }
    EXPECT_EQ(state->query(), QStringLiteral("dns"));
    // Only the last recorded text is compared, so the handler may also have been called for the
    // shorter texts typed on the way.
    EXPECT_EQ(scene.root->property("searched").toStringList().last(), QStringLiteral("dns"));

    QTest::keyClick(scene.harness.window(), Qt::Key_Escape);
    // Escape closes the search at once, while the way back still has to play. searchOpen is
    // therefore false here, and searchShown is checked only once the motion has ended.
    EXPECT_FALSE(state->searchOpen());
    EXPECT_FALSE(input->hasActiveFocus());
    // Read while the return is still running, to pin that it heads for the button in the group.
    EXPECT_EQ(motion->move().kind(), scaffold::SearchReturn::group);
    scene.runTo(2.5);
    EXPECT_FALSE(motion->running());
    EXPECT_FALSE(state->searchShown());
    EXPECT_EQ(motion->frame(), scaffold::SearchFrame::closed());
    // Looked up again instead of reusing the earlier pointer, so the check holds whether the
    // button was kept or rebuilt during the search.
    button = find(scene.root, "searchButton");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->mapRectToScene(QRectF(0, 0, button->width(), button->height())), before);
}

TEST(CommonScaffold, KeywordsTakeTheBarInsetAndSortModeKeepsOnlyItsToggle) {
    // replace() edits in place, so it works on a copy and leaves the shared page as it is for the
    // other tests. The new property is slipped in beside the title.
    const QByteArray qml =
        QByteArray(kPage).replace("title: \"Connections\"", "title: \"Connections\"; sortable: true");
    test::ClockScene scene(QSize(480, 360), qml);
    ASSERT_TRUE(scene.root);
    auto *state = scene.root->findChild<ScaffoldState *>();
    QQuickItem *body = find(scene.root, "scaffoldBody");
    QQuickItem *content = find(scene.root, "bodyContent");
    ASSERT_TRUE(state && body && content);
    // Without keywords the body lies under the floating bar, and the content is told to keep 72
    // clear. Once a strip is there, the body itself starts below the bar, so the same inset must
    // drop to 0 or the room would be counted twice.
    EXPECT_EQ(kit::FloatingBarScope::of(content), 72);
    state->addKeyword("example.com");
    // Added a second time on purpose: a duplicate must not make a second entry, as the list
    // compared below shows.
    state->addKeyword("example.com");
    scene.at(0.05);
    EXPECT_EQ(state->keywords(), QStringList{"example.com"});
    EXPECT_EQ(kit::FloatingBarScope::of(content), 0);
    // This adds up to 128. The bar's 72, which was the content's inset before, is now part of the
    // body's own offset.
    EXPECT_EQ(body->y(), 4 + 72 + 36 + 16);
    // The strip's entry is the controls' chip, labelled with the keyword.
    QQuickItem *entry = find(scene.root, "keyword:example.com");
    ASSERT_TRUE(entry && !entry->childItems().isEmpty());
    EXPECT_EQ(entry->childItems().first()->property("label").toString(), QStringLiteral("example.com"));
    QQuickItem *del = find(scene.root, "chipDelete");
    ASSERT_TRUE(del);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(del));
    scene.at(0.1);
    EXPECT_TRUE(state->keywords().isEmpty());
    // With the last keyword gone the strip takes no room, and the body goes back to the top, under
    // the bar.
    EXPECT_EQ(body->y(), 0);

    // Sortable: the toggle folds in first among the actions.
    EXPECT_EQ(state->overflowItems().size(), 7);
    // Before this the bar folds eight actions, the toggle and the page's seven: one in the group
    // beside the search and seven in the overflow. Sorting opens a layer over the bar that empties
    // both and leaves a single button.
    state->toggleSorting();
    EXPECT_TRUE(state->layerOpen());
    EXPECT_TRUE(state->groupButtons().isEmpty());
    ASSERT_EQ(state->singleButtons().size(), 1);
    EXPECT_TRUE(state->overflowItems().isEmpty());
    // Leaving the layer must end sorting too, not just close the layer.
    state->exitAppBarLayer({});
    EXPECT_FALSE(state->sorting());
}

TEST(CommonScaffold, TheBarAtRestAndTheSearchMidMorphMatchTheGoldenImages) {
    // A steady caret (its blink runs on the wall clock).
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    test::ClockScene scene(QSize(480, 360), kPage);
    ASSERT_TRUE(scene.root);
    scene.at(0.05);
    // Skipping returns from the test, so neither image is compared. The check comes after the
    // scene is built because it is the scene's window that tells how it renders.
    if (scene.harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph draws no geometry";
    }
    // Three slots: the search button and the first action, the overflow button.
    EXPECT_TRUE(test::matchesGolden(scene.harness.grab(), QStringLiteral("bar-three-slots"), 24));
    QQuickItem *button = find(scene.root, "searchButton");
    ASSERT_TRUE(button);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(button));
    // The golden image shows one instant of the morph, so this time and the image belong together:
    // changing the time, or the motion's curves, calls for a new image.
    scene.at(0.17);
    EXPECT_TRUE(test::matchesGolden(scene.harness.grab(), QStringLiteral("search-mid-morph"), 24));
}

TEST(CommonScaffold, TheOverflowButtonOpensThePopupMenuOfTheFoldedActions) {
    // This page sets no menuOpener, so the overflow button takes the real way and opens a popup.
    // For that it stands inside a Navigator.
    test::ClockScene scene(QSize(480, 400), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Scaffold
LiquidGlassHost {
    id: root
    width: 480; height: 400
    LiquidGlassScope.enabled: false
    ViewScope.isMobile: false
    property int pressed: -1
    function act(i) { return function() { root.pressed = i } }
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { CommonScaffold {
            title: "Logs"
            actions: [0, 1, 2, 3, 4, 5, 6].map(i => ({ glyph: Glyphs.named("refresh"), tooltip: "action " + i, onPressed: root.act(i) }))
            searchHandler: function(text) {}
        } } }
}
)");
    ASSERT_TRUE(scene.root);
    auto *navigator = scene.item<navigation::Navigator>("nav");
    ASSERT_TRUE(navigator);
    scene.at(0.05);
    QQuickItem *more = find(scene.root, "overflowButton");
    ASSERT_TRUE(more);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(more));
    scene.runTo(0.7);
    // The popup is a route on the same navigator as the page, so once open it is the current one.
    // The cast gives null if the page is still on top or another kind of route was pushed.
    auto *route = qobject_cast<navigation::CommonPopupRoute *>(navigator->current());
    ASSERT_TRUE(route);
    ASSERT_TRUE(route->content());
    // Rows are named after their labels. Action 0 has its place in the bar, so the menu must hold
    // 1 to 6 and, as checked next, not 0.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_TRUE(find(route->content(), QStringLiteral("menuRow action %1").arg(i))) << i;
    }
    EXPECT_FALSE(find(route->content(), QStringLiteral("menuRow action 0")));
    QQuickItem *row = find(route->content(), QStringLiteral("menuRow action 4"));
    ASSERT_TRUE(row);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(row));
    // Time runs on before the check, so the test does not pin whether the action runs on the click
    // itself or after the popup has closed.
    scene.runTo(1.5);
    EXPECT_EQ(scene.root->property("pressed").toInt(), 4);
}

TEST(CommonScaffold, OnAPhoneSubPageTheSearchDocksAtTheBottomAndItsCancelComesWithUse) {
    // Two edits turn the shared page into a phone sub-page: mobile layout, and a page one can go
    // back from. Both depend on the exact wording of the shared text.
    const QByteArray qml = QByteArray(kPage)
                               .replace("ViewScope.isMobile: false", "ViewScope.isMobile: true")
                               .replace("title: \"Connections\"", "title: \"Connections\"; canGoBack: true");
    test::ClockScene scene(QSize(480, 360), qml);
    ASSERT_TRUE(scene.root);
    auto *state = scene.root->findChild<ScaffoldState *>();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->dockedSearch());
    // The docked field takes the place of the bar's button; the two are not offered together.
    EXPECT_FALSE(state->searchButton());
    QQuickItem *content = find(scene.root, "bodyContent");
    EXPECT_EQ(kit::BottomInsetScope::of(content), 64);
    QQuickItem *field = find(scene.root, "dockedSearchField");
    QQuickItem *cancel = find(scene.root, "dockedCancel");
    ASSERT_TRUE(field && cancel);
    // The width at rest, with the cancel button still hidden, is the measure for both later
    // checks: 60 less while the field is in use, and the full width again after the cancel.
    const double width = field->width();
    EXPECT_EQ(cancel->opacity(), 0);

    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(field));
    scene.runTo(0.6);
    EXPECT_NEAR(field->width(), width - 60, 0.5);
    EXPECT_EQ(cancel->opacity(), 1);
    QTest::keyClick(scene.harness.window(), 'x');
    EXPECT_EQ(scene.root->property("searched").toStringList().last(), QStringLiteral("x"));

    // Cancel clears the text and drops the focus: the field takes its room back.
    QQuickItem *cancelButton = cancel->childItems().isEmpty() ? cancel : cancel->childItems().first();
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(cancelButton));
    scene.runTo(1.4);
    // The field must end up empty as well as unfocused, since the test typed "x" into it before
    // the cancel.
    EXPECT_TRUE(field->property("text").toString().isEmpty());
    EXPECT_FALSE(field->hasActiveFocus());
    EXPECT_NEAR(field->width(), width, 0.5);
    EXPECT_EQ(cancel->opacity(), 0);
}

TEST(CommonScaffold, AFormSheetPutsCancelAndTheConfirmationInAFootRow) {
    // The searchHandler binding reads withSearch, so setting that property from C++ changes the
    // handler from null to a function and lets one scene check both layouts. closed and saved
    // count the calls. The inner item has a fixed height of 200, which gives the form a known
    // content height.
    test::ClockScene scene(QSize(480, 360), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Scaffold
Item {
    id: root
    width: 480; height: 360
    ViewScope.isMobile: false
    SheetProvider.sheetType: SheetProvider.FormSheet
    SheetProvider.close: function() { root.closed++ }
    property int closed: 0
    property int saved: 0
    property bool withSearch: false
    CommonScaffold {
        objectName: "scaffold"
        anchors.fill: parent
        title: "Edit rule"
        confirmation: ({ glyph: Glyphs.named("check"), tooltip: "Save", onPressed: function() { root.saved++ } })
        searchHandler: root.withSearch ? function(text) {} : null
        Column { width: parent.width; Item { width: 10; height: 200 } }
    }
}
)");
    ASSERT_TRUE(scene.root);
    auto *state = scene.root->findChild<ScaffoldState *>();
    QQuickItem *foot = find(scene.root, "footActions");
    QQuickItem *leading = find(scene.root, "leading");
    ASSERT_TRUE(state && foot && leading);
    EXPECT_TRUE(foot->isVisible());
    EXPECT_FALSE(leading->isVisible());
    // The form hugs its content: the bar's 68, the body's 200, the foot row.
    QQuickItem *frame = find(scene.root, "scaffold");
    ASSERT_TRUE(frame);
    // This adds up to 340. The implicit height is read because the frame is anchored to fill the
    // window, so its actual height would be 360 whatever the content asks for.
    EXPECT_EQ(frame->implicitHeight(), 68 + 200 + 8 + 48 + 16);
    // The confirmation is not in the bar.
    EXPECT_TRUE(state->groupButtons().isEmpty());
    EXPECT_TRUE(state->singleButtons().isEmpty());
    // With a search: the close button and the confirmation in the bar.
    scene.root->setProperty("withSearch", true);
    scene.at(0.05);
    EXPECT_FALSE(foot->isVisible());
    EXPECT_TRUE(leading->isVisible());
    // Without the foot row the height falls by its 8 + 48 + 16 = 72, from 340 to 268.
    EXPECT_EQ(frame->implicitHeight(), 68 + 200);
    QQuickItem *close = find(scene.root, "closeButton");
    ASSERT_TRUE(close);
    EXPECT_EQ(state->singleButtons().size(), 1);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(close));
    scene.at(0.1);
    // The close button does not remove anything by itself here; it calls the function given as
    // SheetProvider.close, which counts one.
    EXPECT_EQ(scene.root->property("closed").toInt(), 1);
}

TEST(CommonScaffold, AFormTallerThanTheWindowScrollsInsideTheCardAndKeepsItsFootRow) {
    // Twenty fields of 50 make 1000, far more than a window of 600 can show, so the form has to
    // scroll. The form is a Component property, so it is not created until the sheet asks for it.
    test::ClockScene scene(QSize(1000, 600), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Scaffold
Item {
    width: 1000; height: 600
    ViewScope.isMobile: false
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Rectangle { color: "gray" } } }
    property Component form: Component { CommonScaffold {
        title: "Edit rule"
        confirmation: ({ glyph: Glyphs.named("check"), tooltip: "Save", onPressed: function() {} })
        Column {
            width: parent.width
            Repeater { model: 20; Rectangle { objectName: "field" + index; width: parent.width; height: 50 } }
        }
    } }
}
)");
    ASSERT_TRUE(scene.root);
    auto *nav = scene.root->findChild<navigation::Navigator *>("nav");
    ASSERT_TRUE(nav);
    // The sheet is opened from an item inside the navigator's first page. The scene's root would
    // not do as a starting point within the navigator, because it is the navigator's parent.
    sheets::Sheets().showFormSheet(nav->routes().front()->content(),
                                   scene.root->property("form").value<QQmlComponent *>());
    scene.runTo(1);
    QQuickItem *card = find(scene.root, "formSheetCard");
    QQuickItem *foot = find(scene.root, "footActions");
    QQuickItem *last = find(scene.root, "field19");
    ASSERT_TRUE(card && foot && last);
    // The card is limited to the window less 40 on each side.
    EXPECT_DOUBLE_EQ(card->height(), 600 - 80);
    // Both rectangles are brought to scene coordinates, as contains() means something only when
    // they share one coordinate system.
    const QRectF cardRect = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    const QRectF footRect = foot->mapRectToScene(QRectF(0, 0, foot->width(), foot->height()));
    EXPECT_TRUE(foot->isVisible());
    EXPECT_TRUE(cardRect.contains(footRect)) << footRect.y() << " in " << cardRect.y() << "+" << cardRect.height();
    // The fields scroll under it until the last one stands above the row.
    const auto lastBottom = [&] { return last->mapToScene(QPointF(0, last->height())).y(); };
    // The lambda maps anew on each call, so it follows the scrolling. At the start the last field
    // must end below the row's top, or the drags would prove nothing.
    EXPECT_GT(lastBottom(), footRect.top());
    // Dragged up by more than it overflows, twice (held still before
    // lifting, so that it does not fling).
    static QPointingDevice *touch = QTest::createTouchDevice();
    // One drag is not enough: the fields take 1000 in a card of 520, so at least 480 must scroll,
    // and a drag covers 400 at most. The second also pushes against the end, which the lower bound
    // further down relies on.
    for (int drag = 0; drag < 2; ++drag) {
        // Starting 150 below the centre leaves room to go up 400: the finger ends 250 above the
        // centre, still inside the card, whose half height is 260.
        const QPoint from = (cardRect.center() + QPointF(0, 150)).toPoint();
        QTest::touchEvent(scene.harness.window(), touch).press(0, from);
        for (int i = 1; i <= 10; ++i) {
            QTest::touchEvent(scene.harness.window(), touch).move(0, from - QPoint(0, 40 * i));
        }
        // This hold passes in real time. The move after it repeats the position of the tenth step,
        // 40 * 10 = 400, so the finger is at rest when it lifts.
        QTest::qWait(150);
        QTest::touchEvent(scene.harness.window(), touch).move(0, from - QPoint(0, 400));
        QTest::touchEvent(scene.harness.window(), touch).release(0, from - QPoint(0, 400));
        // Counted from the scene's present time, since the loop runs twice and a fixed time would
        // already have passed on the second round.
        scene.runTo(scene.now + 1);
    }
    EXPECT_LE(lastBottom(), footRect.top() + 0.5);
    // It scrolled no further than the content's end (the bar's room below).
    EXPECT_GE(lastBottom(), footRect.top() - 68 - 0.5);
    // The row is measured again after the drags, to show that it did not scroll along with the
    // fields.
    EXPECT_TRUE(cardRect.contains(foot->mapRectToScene(QRectF(0, 0, foot->width(), foot->height()))));
}

// Under the provider's picture a page shows it (under a scrim of the
// page colour) behind its content instead of its plain colour; without
// one, the colour.
TEST(CommonScaffold, APageUnderTheProvidersPictureShowsItInsteadOfItsColour) {
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    const QString path = pictures.filePath(QStringLiteral("panel.png"));
    // Width and height differ, so the size checked later identifies this picture and would reveal
    // swapped sides.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(path, "PNG"));
    // The root is a static setting that outlives a scene, so it is set before the first scene is
    // built and reset at the end. The temporary directory is deleted with its variable, which
    // therefore has to live through the whole loop.
    glass::PageBackdrop::setLocalRoot(pictures.path());
    for (const bool withPicture : {true, false}) {
        SCOPED_TRACE(withPicture ? "a picture" : "none");
        // The path is placed between the two halves of the page, inside a QML string literal and
        // without escaping, so it must contain no quotes or backslashes. Qt's paths use forward
        // slashes.
        test::ClockScene scene(QSize(480, 360), QByteArray(R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Scaffold
Item {
    width: 480; height: 360
    ViewScope.isMobile: false
    PageBackdropScope.source: ")") + (withPicture ? path.toUtf8() : QByteArray()) +
                                                    R"("
    CommonScaffold { anchors.fill: parent; title: "Dashboard" }
}
)");
        ASSERT_TRUE(scene.root);
        auto *backdrop = scene.item<glass::PageBackdrop>("pageBackdrop");
        QQuickItem *colour = scene.item("pageColor");
        ASSERT_TRUE(backdrop && colour);
        // Checked before the picture has loaded: the choice between picture and colour follows
        // from the source being given, not from the loading being finished.
        EXPECT_EQ(backdrop->isVisible(), withPicture);
        EXPECT_EQ(colour->isVisible(), !withPicture);
        if (withPicture) {
            // The loading does not follow the scene's clock, so the test waits for the status
            // before it reads the picture.
            EXPECT_TRUE(
                scene.harness.waitFor([&] { return backdrop->status() == glass::PageBackdrop::Status::Ready; }));
            EXPECT_EQ(backdrop->picture().size(), QSize(40, 30));
        }
    }
    glass::PageBackdrop::setLocalRoot(QString());
}

// In a bottom sheet below its tallest stop a tall form shares the finger
// with the sheet: a drag up raises the sheet first and scrolls the form
// only with the rest; the form's scrollbar (given by the window's
// behaviour) shows only while the sheet is open.
TEST(CommonScaffold, ATallFormInABottomSheetRaisesTheSheetFirstAndShowsItsBarOnlyWhileOpen) {
    // Thirty rows of 50 make 1500, more than the whole window of 800, so the form still has
    // something to scroll when the sheet is at its tallest. The root is the scroll behaviour that
    // gives the form its bar.
    test::ClockScene scene(QSize(400, 800), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Scaffold
BaseScrollBehavior {
    width: 400; height: 800
    ViewScope.isMobile: true
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Rectangle { color: "gray" } } }
    property Component form: Component { CommonScaffold {
        title: "Edit rule"
        Column {
            width: parent.width
            Repeater { model: 30; Rectangle { width: parent.width; height: 50; color: index % 2 ? "white" : "lightgray" } }
        }
    } }
}
)");
    ASSERT_TRUE(scene.root);
    auto *nav = scene.root->findChild<navigation::Navigator *>("nav");
    ASSERT_TRUE(nav);
    sheets::Sheets().showFormSheet(nav->routes().front()->content(),
                                   scene.root->property("form").value<QQmlComponent *>());
    scene.runTo(1.5);
    // The same showFormSheet call that gives a card in a wide window gives a SnapSheetRoute on a
    // phone. The cast fails if the layout was not taken as mobile.
    auto *route = qobject_cast<sheets::SnapSheetRoute *>(nav->current());
    QQuickItem *body = find(scene.root, "scaffoldBodyScroll");
    ASSERT_TRUE(route && body);
    sheets::SheetModel *model = route->model();
    // The resting height is kept to work out later how much of the drag went into raising the
    // sheet. The sheet must not be open yet, or there would be nothing left to raise.
    const double low = model->height();
    ASSERT_FALSE(model->isOpen());
    // The scene can hold several scrollbars, so the one wanted is picked by its target, the form's
    // body, rather than by position. It stays null if none matches.
    scaffold::CommonScrollBar *bar = nullptr;
    for (auto *each : scene.root->findChildren<scaffold::CommonScrollBar *>()) {
        bar = each->target() == body ? each : bar;
    }
    ASSERT_TRUE(bar) << "the form's body has no scrollbar";
    EXPECT_TRUE(bar->sheetScroll());
    EXPECT_EQ(bar->presence(), 0);

    static QPointingDevice *touch = QTest::createTouchDevice();
    const QPoint from = body->mapToScene(QPointF(200, 300)).toPoint();
    QTest::touchEvent(scene.harness.window(), touch).press(0, from);
    for (int i = 1; i <= 10; ++i) {
        QTest::touchEvent(scene.harness.window(), touch).move(0, from - QPoint(0, 50 * i));
        // The clock moves on one frame of 1/60 between the moves, so the sheet can follow the
        // finger during the drag instead of taking it all in one jump.
        scene.at(scene.now + 1.0 / 60);
    }
    QTest::qWait(150);
    QTest::touchEvent(scene.harness.window(), touch).move(0, from - QPoint(0, 500));
    QTest::touchEvent(scene.harness.window(), touch).release(0, from - QPoint(0, 500));
    scene.runTo(scene.now + 1.5);
    EXPECT_TRUE(model->isOpen()) << low << " -> " << model->height();
    const double scrolled = body->property("contentY").toDouble();
    // What raising the sheet took did not scroll the form.
    EXPECT_GT(scrolled, 0);
    // The finger moved 500, shared between sheet and form. If the sheet rose by 200, for example,
    // the form may have scrolled less than 500 - 200 + 1 = 301; the 1 allows for rounding.
    EXPECT_LT(scrolled, 500 - (model->height() - low) + 1) << model->height() - low;
    EXPECT_EQ(bar->presence(), 1);
}

namespace {

// Climbs the visual parents, starting above the item, so the item's own name does not count. A
// null item gives false instead of a crash.
bool hasAncestor(QQuickItem *item, const QString &name) {
    for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->objectName() == name) {
            return true;
        }
    }
    return false;
}

} // namespace

// Both sheet types share one layout and differ, as far as checked here, in the handle and the
// rounded page colour, which only the bottom sheet shows.
TEST(CommonScaffold, InABottomOrFormSheetTheBarIsTheSheetsToolBarOverTheContent) {
    struct Case {
        const char *type;
        bool handle;
    };
    for (const Case &c : {Case{"BottomSheet", true}, Case{"FormSheet", false}}) {
        SCOPED_TRACE(c.type);
        // TYPE is a placeholder for the enum name. replace() is case-sensitive and changes every
        // match, so the capitals must not appear elsewhere in the page; sheetType does not match.
        const QByteArray qml = QByteArray(R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Scaffold
Item {
    width: 480; height: 360
    ViewScope.isMobile: false
    SheetProvider.sheetType: SheetProvider.TYPE
    SheetProvider.close: function() {}
    CommonScaffold {
        anchors.fill: parent
        title: "Rules"
        searchHandler: function(text) {}
        Rectangle { objectName: "bodyContent"; anchors.fill: parent; color: "transparent" }
    }
}
)")
                                   .replace("TYPE", c.type);
        test::ClockScene scene(QSize(480, 360), qml);
        ASSERT_TRUE(scene.root);
        QQuickItem *bar = find(scene.root, "appBar");
        QQuickItem *drag = find(scene.root, "sheetToolBarDrag");
        QQuickItem *title = find(scene.root, "title");
        QQuickItem *content = find(scene.root, "bodyContent");
        // The page is not mobile, yet its search is docked: being in such a sheet is enough for
        // that.
        QQuickItem *docked = find(scene.root, "dockedSearchField");
        ASSERT_TRUE(bar && drag && title && content && docked);
        EXPECT_TRUE(hasAncestor(bar, "sheetToolBar"));
        EXPECT_TRUE(hasAncestor(bar, "floatingHeader"));
        EXPECT_TRUE(hasAncestor(content, "sheetBody"));
        // The handle (or its gap) above the 48 px bar; the body floats under it.
        EXPECT_EQ(drag->isVisible(), c.handle);
        QQuickItem *rounded = find(scene.root, "sheetPageColor");
        ASSERT_TRUE(rounded);
        EXPECT_EQ(rounded->isVisible(), c.handle);
        // The bar starts at 10 in both cases, so hiding the handle must not pull it up.
        EXPECT_EQ(bar->mapToScene(QPointF(0, 0)), QPointF(0, 10));
        EXPECT_EQ(bar->height(), 48);
        // The content begins at the very top, behind the bar, which ends at 10 + 48 = 58. The
        // inset of 68 tells it where to start so that nothing is covered.
        EXPECT_EQ(content->mapToScene(QPointF(0, 0)), QPointF(0, 0));
        EXPECT_EQ(kit::FloatingBarScope::of(content), 68);
        // The title is centred; the docked search is the sheet's footer.
        EXPECT_NEAR(title->mapToScene(QPointF(title->width() / 2, 0)).x(), 240, 0.5);
        EXPECT_TRUE(hasAncestor(docked, "liftedFooter"));
        EXPECT_TRUE(docked->isVisible());
        // The field's lower edge is at 344, 16 above the window's bottom.
        EXPECT_NEAR(docked->mapToScene(QPointF(0, docked->height())).y(), 360 - 16, 0.5);
    }
}

TEST(CommonScaffold, ATapOnTheTitleOpensTheTitleMenu) {
    // Each item's action is a closure over its own label, so picked shows which row was run and
    // not merely that one was.
    test::ClockScene scene(QSize(480, 400), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Scaffold
LiquidGlassHost {
    id: root
    width: 480; height: 400
    LiquidGlassScope.enabled: false
    ViewScope.isMobile: false
    property string picked: ""
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { CommonScaffold {
            title: "Profiles"
            titleMenuItems: ["Local", "Remote"].map(label => ({ label: label, action: function() { root.picked = label } }))
        } } }
}
)");
    ASSERT_TRUE(scene.root);
    auto *navigator = scene.item<navigation::Navigator>("nav");
    ASSERT_TRUE(navigator);
    scene.at(0.05);
    QQuickItem *button = find(scene.root, "titleMenuButton");
    ASSERT_TRUE(button && button->isVisible());
    // The menu button takes the place of the plain title, which remains in the tree but hidden.
    EXPECT_FALSE(find(scene.root, "title")->isVisible());
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(node);
    // The role tells assistive tools that the button opens a menu, and its name is the page's
    // title.
    EXPECT_EQ(node->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Profiles"));
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(button));
    scene.runTo(0.7);
    auto *route = qobject_cast<navigation::CommonPopupRoute *>(navigator->current());
    ASSERT_TRUE(route);
    ASSERT_TRUE(route->content());
    QQuickItem *row = find(route->content(), QStringLiteral("menuRow Remote"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(find(route->content(), QStringLiteral("menuRow Local")));
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(row));
    scene.runTo(1.5);
    EXPECT_EQ(scene.root->property("picked").toString(), QStringLiteral("Remote"));
}

// A page pushed over another shows the back button, which goes back; the
// first page shows none.
TEST(CommonScaffold, APushedPageGoesBackByItsBackButton) {
    // The second page is only a Component until it is pushed. Its object name differs from the
    // first one's, so that each page can be searched by itself.
    test::ClockScene scene(QSize(480, 400), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Scaffold
LiquidGlassHost {
    width: 480; height: 400
    LiquidGlassScope.enabled: false
    ViewScope.isMobile: false
    readonly property Component second: Component { CommonScaffold { objectName: "second"; title: "General" } }
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { CommonScaffold { objectName: "first"; title: "Settings" } } }
}
)");
    ASSERT_TRUE(scene.root);
    auto *navigator = scene.item<navigation::Navigator>("nav");
    ASSERT_TRUE(navigator);
    scene.at(0.05);
    // Gives the button only if it is there and visible, so a hidden one counts as none. It
    // searches within the named page, because both pages can be in the scene at once. That page
    // must exist, as find() cannot start from null.
    const auto backIn = [&](const char *page) {
        QQuickItem *button = find(find(scene.root, page), "backButton");
        return button && button->isVisible() ? button : nullptr;
    };
    EXPECT_FALSE(backIn("first"));
    // The push starts from an item of the first page, which ties it to the navigator that page is
    // in.
    navigation::BaseNavigator::pushFrom(find(scene.root, "first"),
                                        scene.root->property("second").value<QQmlComponent *>());
    scene.runTo(1);
    ASSERT_EQ(navigator->depth(), 2);
    QQuickItem *back = backIn("second");
    ASSERT_TRUE(back);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(back));
    scene.runTo(2);
    EXPECT_EQ(navigator->depth(), 1);
}

// The title menu is as wide as its widest row: no label is cut, whether
// the row is checked or not.
TEST(CommonScaffold, TheTitleMenuFitsItsRows) {
    // One row is checked and the other is not, so a width worked out without room for the check
    // mark would cut a label and be noticed.
    test::ClockScene scene(QSize(480, 400), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Scaffold
LiquidGlassHost {
    width: 480; height: 400
    LiquidGlassScope.enabled: false
    ViewScope.isMobile: false
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { CommonScaffold {
            title: "Connections"
            titleMenuItems: [{ label: "Recent requests", checked: true, action: function() {} },
                             { label: "Live connections", action: function() {} }]
        } } }
}
)");
    ASSERT_TRUE(scene.root);
    auto *navigator = scene.item<navigation::Navigator>("nav");
    ASSERT_TRUE(navigator);
    scene.at(0.05);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(find(scene.root, "titleMenuButton")));
    scene.runTo(0.7);
    auto *route = qobject_cast<navigation::CommonPopupRoute *>(navigator->current());
    ASSERT_TRUE(route && route->content());
    for (const char *label : {"Recent requests", "Live connections"}) {
        SCOPED_TRACE(label);
        QQuickItem *row = find(route->content(), QStringLiteral("menuRow ") + QString::fromLatin1(label));
        ASSERT_TRUE(row);
        const QList<QQuickItem *> texts = row->findChildren<QQuickItem *>();
        // The label is found by its text property, since the row's name belongs to the row as a
        // whole. The iterator is compared with the end before it is used.
        const auto text = std::find_if(texts.begin(), texts.end(),
                                       [&](QQuickItem *t) { return t->property("text").toString() == label; });
        ASSERT_NE(text, texts.end());
        // A Qt Quick Text sets truncated when it has had to elide, so this tests the cut itself
        // and needs no expected width.
        EXPECT_FALSE((*text)->property("truncated").toBool());
    }
}

TEST(CommonScaffold, ATitleWidgetReplacesTheTitleAndExtraActionsTakeASlot) {
    // The title widget and the extra action are given as Components, which the page creates
    // itself. The extra view brings its own implicit size, accessible name and tap handler.
    test::ClockScene scene(QSize(480, 360), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Scaffold
Item {
    id: root
    width: 480; height: 360
    ViewScope.isMobile: false
    property int extraTaps: 0
    CommonScaffold {
        anchors.fill: parent
        title: "Logs"
        titleWidget: Component { Rectangle { objectName: "ownTitle"; width: 90; height: 20 } }
        actions: [0, 1].map(i => ({ glyph: Glyphs.named("refresh"), tooltip: "action " + i, onPressed: function() {} }))
        searchHandler: function(text) {}
        extraActions: [
            Component { Rectangle {
                objectName: "ownAction"; implicitWidth: 44; implicitHeight: 44
                Accessible.role: Accessible.Button; Accessible.name: "Pin"
                TapHandler { onTapped: root.extraTaps++ }
            } }
        ]
    }
}
)");
    ASSERT_TRUE(scene.root);
    auto *state = scene.root->findChild<ScaffoldState *>();
    ASSERT_TRUE(state);
    QQuickItem *own = find(scene.root, "ownTitle");
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->isVisible());
    EXPECT_FALSE(find(scene.root, "title")->isVisible());
    // The extra view takes a slot: beside it and the search button only the
    // overflow button fits, which holds both actions.
    EXPECT_EQ(state->extraCount(), 1);
    // Two actions would hardly fill a menu, but the slot the extra view takes sends even the first
    // one there, unlike the pages without extras, where it stays beside the search.
    EXPECT_EQ(state->overflowItems().size(), 2);
    QQuickItem *extra = find(scene.root, "ownAction");
    QQuickItem *more = find(scene.root, "overflowButton");
    ASSERT_TRUE(extra && more);
    EXPECT_TRUE(extra->isVisible());
    EXPECT_LT(extra->mapToScene(QPointF(0, 0)).x(), more->mapToScene(QPointF(0, 0)).x());
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(extra));
    scene.at(0.1);
    // The tap is handled by the extra view's own TapHandler, which shows that the bar around it
    // lets the press through.
    EXPECT_EQ(scene.root->property("extraTaps").toInt(), 1);
}
