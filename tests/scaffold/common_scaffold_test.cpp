// The page frame in a real window on the animation clock's test time:
// seven actions fold into the search group and the overflow menu; pressing
// search morphs the button into a focused field and Escape returns it; a
// keyword strip takes the bar inset; sort mode keeps only its toggle.
#include "tests/support/view/clock_scene.h"
#include "veltrin/scaffold/scaffold_state.h"
#include "veltrin/scaffold/search_motion.h"
#include "veltrin/widgets/scopes.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QStyleHints>
#include <gtest/gtest.h>

using namespace veltrin;
using scaffold::ScaffoldState;
using scaffold::SearchMotion;

namespace {

const QByteArray kPage = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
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

QPoint centreOf(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

} // namespace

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
    const QVariantList opened = scene.root->property("menu").toList();
    ASSERT_EQ(opened.size(), 6);
    // An entry runs its action.
    QJSValue run = opened[2].toMap().value("onPressed").value<QJSValue>();
    ASSERT_TRUE(run.isCallable());
    run.call();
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
    const QRectF before = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));

    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(button));
    EXPECT_TRUE(state->searchOpen());
    EXPECT_TRUE(motion->running());
    scene.at(0.1);
    // Mid-morph: the pane is between the button and the field.
    QQuickItem *pane = find(scene.root, "searchPane");
    ASSERT_TRUE(pane);
    EXPECT_GT(motion->growth(), 0);
    EXPECT_LT(motion->titleFade(), 1);
    scene.runTo(1.0);
    EXPECT_FALSE(motion->running());
    EXPECT_TRUE(state->searchShown());
    QQuickItem *input = find(scene.root, "searchInput");
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->hasActiveFocus());
    // The wide bar's field: 280 wide, 20 px from the end.
    EXPECT_NEAR(pane->width(), 280, 0.5);
    EXPECT_NEAR(pane->x() + pane->width(), 480 - 20, 0.5);

    for (const char c : {'d', 'n', 's'}) {
        QTest::keyClick(scene.harness.window(), c);
    }
    EXPECT_EQ(state->query(), QStringLiteral("dns"));
    EXPECT_EQ(scene.root->property("searched").toStringList().last(), QStringLiteral("dns"));

    QTest::keyClick(scene.harness.window(), Qt::Key_Escape);
    EXPECT_FALSE(state->searchOpen());
    EXPECT_EQ(motion->move().kind(), scaffold::SearchReturn::group);
    scene.runTo(2.5);
    EXPECT_FALSE(motion->running());
    EXPECT_FALSE(state->searchShown());
    EXPECT_EQ(motion->frame(), scaffold::SearchFrame::closed());
    button = find(scene.root, "searchButton");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->mapRectToScene(QRectF(0, 0, button->width(), button->height())), before);
}

TEST(CommonScaffold, KeywordsTakeTheBarInsetAndSortModeKeepsOnlyItsToggle) {
    const QByteArray qml =
        QByteArray(kPage).replace("title: \"Connections\"", "title: \"Connections\"; sortable: true");
    test::ClockScene scene(QSize(480, 360), qml);
    ASSERT_TRUE(scene.root);
    auto *state = scene.root->findChild<ScaffoldState *>();
    QQuickItem *body = find(scene.root, "scaffoldBody");
    QQuickItem *content = find(scene.root, "bodyContent");
    ASSERT_TRUE(state && body && content);
    EXPECT_EQ(widgets::FloatingBarScope::of(content), 72);
    state->addKeyword("example.com");
    state->addKeyword("example.com");
    scene.at(0.05);
    EXPECT_EQ(state->keywords(), QStringList{"example.com"});
    EXPECT_EQ(widgets::FloatingBarScope::of(content), 0);
    EXPECT_EQ(body->y(), 4 + 72 + 36 + 16);
    QQuickItem *del = find(scene.root, "deleteKeyword");
    ASSERT_TRUE(del);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(del));
    scene.at(0.1);
    EXPECT_TRUE(state->keywords().isEmpty());
    EXPECT_EQ(body->y(), 0);

    // Sortable: the toggle folds in first among the actions.
    EXPECT_EQ(state->overflowItems().size(), 7);
    state->toggleSorting();
    EXPECT_TRUE(state->layerOpen());
    EXPECT_TRUE(state->groupButtons().isEmpty());
    ASSERT_EQ(state->singleButtons().size(), 1);
    EXPECT_TRUE(state->overflowItems().isEmpty());
    state->exitAppBarLayer({});
    EXPECT_FALSE(state->sorting());
}

TEST(CommonScaffold, TheBarAtRestAndTheSearchMidMorphMatchTheGoldenImages) {
    // A steady caret (its blink runs on the wall clock).
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    test::ClockScene scene(QSize(480, 360), kPage);
    ASSERT_TRUE(scene.root);
    scene.at(0.05);
    if (scene.harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph draws no geometry";
    }
    // Three slots: the search button and the first action, the overflow button.
    EXPECT_TRUE(test::matchesGolden(scene.harness.grab(), QStringLiteral("bar-three-slots"), 24));
    QQuickItem *button = find(scene.root, "searchButton");
    ASSERT_TRUE(button);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centreOf(button));
    scene.at(0.17);
    EXPECT_TRUE(test::matchesGolden(scene.harness.grab(), QStringLiteral("search-mid-morph"), 24));
}
