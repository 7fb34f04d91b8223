// Back handling: a page with unsaved changes vetoes back (and allows it
// after a confirmation's result), a back layer closes first, Escape
// without modifiers is a back press on the root navigator.
#include "navigation_scene.h"
#include "veltrin/navigation/pop_scope.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::navigation;
using veltrin::test::NavigationScene;

namespace {

const QByteArray kEditor = R"(
property bool allow: false
property int asked: 0
property int after: 0
property int closedLayers: 0
property bool layerOpen: false
property var confirmation: null
property Component editor: Component { Rectangle { objectName: "editor"; color: "red"
    CommonPopScope.onPop: function() { root.asked++; return root.confirmation ? root.confirmation : root.allow }
    CommonPopScope.afterPop: function() { root.after++ }
    Loader { active: root.layerOpen; sourceComponent: Item { objectName: "layer"
        BackLayerScope.onClose: function() { root.closedLayers++; root.layerOpen = false } } } } }
property Component confirm: Component { Rectangle { objectName: "confirm"; color: "blue" } }
id: root
)";

} // namespace

TEST(Back, APopScopeVetoesUntilItAllowsThenRunsAfterPop) {
    NavigationScene scene(true, kEditor);
    scene.push("editor");
    scene.at(1);
    Route *route = scene.navigator->current();
    // A decision is asked: no drag back past it.
    EXPECT_FALSE(route->canDragBack());
    EXPECT_TRUE(scene.navigator->maybePop());
    EXPECT_EQ(scene.root->property("asked").toInt(), 1);
    EXPECT_EQ(scene.navigator->depth(), 2);
    // Escape asks the same way.
    scene.key(Qt::Key_Escape);
    EXPECT_EQ(scene.root->property("asked").toInt(), 2);
    EXPECT_EQ(scene.navigator->depth(), 2);
    // With a modifier Escape is not back.
    scene.key(Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(scene.root->property("asked").toInt(), 2);
    scene.root->setProperty("allow", true);
    scene.key(Qt::Key_Escape);
    EXPECT_EQ(scene.navigator->depth(), 1);
    EXPECT_EQ(scene.root->property("after").toInt(), 1);
    // On the first page there is nothing to go back from.
    scene.at(2);
    EXPECT_FALSE(scene.navigator->maybePop());
}

TEST(Back, AConfirmationsResultDecides) {
    NavigationScene scene(true, kEditor);
    scene.push("editor");
    scene.at(1);
    // The page asks through a confirmation page: its result decides.
    for (const bool answer : {false, true}) {
        RouteResult *confirmation = scene.push("confirm");
        scene.at(scene.now + 1);
        scene.root->setProperty("confirmation", QVariant::fromValue<QObject *>(confirmation));
        // Back on the confirmation page itself pops it; ask from the editor.
        Route *editor = scene.navigator->routes().at(1);
        editor->popGuard()->attemptPop(editor);
        EXPECT_EQ(scene.navigator->depth(), 3);
        scene.navigator->pop(answer);
        scene.root->setProperty("confirmation", QVariant());
        scene.at(scene.now + 1);
        EXPECT_EQ(scene.navigator->depth(), answer ? 1 : 2) << answer;
    }
    EXPECT_EQ(scene.root->property("after").toInt(), 1);
}

TEST(Back, ABackLayerClosesFirst) {
    NavigationScene scene(true, kEditor);
    scene.push("editor");
    scene.at(1);
    scene.root->setProperty("allow", true);
    scene.root->setProperty("layerOpen", true);
    Route *route = scene.navigator->current();
    // Registered after the frame.
    EXPECT_FALSE(route->hasLocalHistory());
    scene.frames(2);
    ASSERT_TRUE(route->hasLocalHistory());
    scene.key(Qt::Key_Escape);
    EXPECT_EQ(scene.root->property("closedLayers").toInt(), 1);
    EXPECT_EQ(scene.root->property("asked").toInt(), 0);
    EXPECT_EQ(scene.navigator->depth(), 2);
    scene.frames(2);
    // A layer closed by its own means takes its entry without onClose.
    scene.root->setProperty("layerOpen", true);
    scene.frames(2);
    ASSERT_TRUE(route->hasLocalHistory());
    scene.root->setProperty("layerOpen", false);
    scene.frames(2);
    EXPECT_FALSE(route->hasLocalHistory());
    EXPECT_EQ(scene.root->property("closedLayers").toInt(), 1);
    scene.key(Qt::Key_Escape);
    EXPECT_EQ(scene.root->property("asked").toInt(), 1);
    EXPECT_EQ(scene.navigator->depth(), 1);
}

// Needs the window active (its own display, FOCUS_TESTS).
TEST(BackFocus, EscapeGoesToTheFocusedItemFirst) {
    NavigationScene scene(true, R"(
property int eaten: 0
property Component page: Component { Item { objectName: "page"
    TextInput { objectName: "field"; width: 100; height: 20
        Keys.onEscapePressed: function(event) { root.eaten++; event.accepted = root.eaten === 1 } } } }
id: root
)");
    scene.harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scene.harness.window()));
    scene.push("page");
    scene.at(1);
    scene.navigator->current()->content()->findChild<QQuickItem *>("field")->forceActiveFocus();
    // The field takes the first Escape; the next one is a back press.
    scene.key(Qt::Key_Escape);
    EXPECT_EQ(scene.root->property("eaten").toInt(), 1);
    EXPECT_EQ(scene.navigator->depth(), 2);
    scene.key(Qt::Key_Escape);
    EXPECT_EQ(scene.root->property("eaten").toInt(), 2);
    EXPECT_EQ(scene.navigator->depth(), 1);
}
