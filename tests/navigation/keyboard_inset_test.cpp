// The keyboard inset hold: a page under the one being typed in keeps the
// bottom inset it saw; it follows a falling keyboard and lets go when the
// keyboard is down or focus comes inside.
#include "navigation_scene.h"
#include "veltrin/navigation/keyboard_inset.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::navigation;
using veltrin::test::NavigationScene;

namespace {

const QByteArray kPages = R"(
id: root
property real keyboard: 0
KeyboardInsetScope.inset: keyboard
property Component page: Component { Item { objectName: "page"
    property real seen: KeyboardInsetScope.inset
    TextInput { objectName: "field"; width: 100; height: 20 } } }
)";

double seenBy(Route *route) { return route->content()->property("seen").toDouble(); }

// Two pages shown one over the other; the lower one.
Route *coveredPage(NavigationScene &scene) {
    Route *below = scene.pushShown("page");
    scene.pushShown("page");
    return below;
}

} // namespace

TEST(KeyboardInsetHold, ACoveredPageKeepsItsInsetUntilTheKeyboardIsDown) {
    NavigationScene scene(true, kPages);
    Route *below = coveredPage(scene);
    Route *top = scene.navigator->current();
    scene.root->setProperty("keyboard", 300);
    EXPECT_EQ(seenBy(top), 300);
    EXPECT_EQ(seenBy(below), 0);
    // The top page closes with the keyboard still up: the page keeps holding.
    scene.navigator->pop();
    scene.at(3);
    EXPECT_EQ(seenBy(below), 0);
    scene.root->setProperty("keyboard", 200);
    EXPECT_EQ(seenBy(below), 0);
    // Down to the held value: released, and it follows from then on.
    scene.root->setProperty("keyboard", 0);
    EXPECT_EQ(seenBy(below), 0);
    scene.root->setProperty("keyboard", 250);
    EXPECT_EQ(seenBy(below), 250);
}

TEST(KeyboardInsetHold, FocusInsideReleasesTheHold) {
    NavigationScene scene(true, kPages);
    Route *below = coveredPage(scene);
    scene.root->setProperty("keyboard", 300);
    scene.navigator->pop();
    scene.at(3);
    EXPECT_EQ(seenBy(below), 0);
    below->content()->findChild<QQuickItem *>("field")->forceActiveFocus();
    scene.frames(1);
    EXPECT_EQ(seenBy(below), 300);
}
