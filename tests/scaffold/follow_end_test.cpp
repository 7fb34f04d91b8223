// Following the end of a growing list: 100 appended rows keep the view at
// its end; a drag toward the start stops following at once and new rows
// then appear below; coming back to the end resumes; switching following
// on from the screen jumps to the end after the frame. The end test's
// threshold and the physics' adjustment as tables.
#include "tests/support/view/clock_scene.h"
#include "veltrin/scaffold/follow_end.h"

#include <gtest/gtest.h>

using namespace veltrin;
using scaffold::FollowEndScrollPhysics;
using scrolling::ScrollMetrics;

namespace {

const QByteArray kList = R"(
import QtQuick
import Veltrin.Scrolling
import Veltrin.Scaffold
Item {
    id: root
    width: 200; height: 300
    property bool follow: true
    property int leaves: 0
    property int reaches: 0
    function append(n) { for (let i = 0; i < n; ++i) rows.append({ text: "row " + rows.count }) }
    ListModel { id: rows }
    ScrollToEndBox {
        id: box
        anchors.fill: parent
        following: root.follow
        controller: scroller
        onLeftEnd: { root.leaves++; root.follow = false }
        onReachedEnd: { root.reaches++; root.follow = true }
        ScrollController {
            id: scroller
            objectName: "scroller"
            anchors.fill: parent
            physics: FollowEndPhysics { follow: box.following }
            ListView {
                objectName: "list"
                anchors.fill: parent
                interactive: false
                model: rows
                delegate: Text { required property string text; width: 200; height: 20; text: text }
            }
        }
    }
}
)";

} // namespace

TEST(FollowEnd, AtTheEndWithinOneTenBillionth) {
    const std::vector<std::pair<double, bool>> cases{
        {1000, true}, {1000 - 1e-11, true}, {1000 - 1e-9, false}, {1001, true}, {0, false}};
    for (const auto &[pixels, atEnd] : cases) {
        ScrollMetrics m{pixels, 0, 1000, 300, false, true};
        EXPECT_EQ(FollowEndScrollPhysics::isAtEnd(m), atEnd) << pixels;
    }
}

TEST(FollowEnd, ThePhysicsKeepTheEndOnlyWhileFollowing) {
    for (const bool follow : {true, false}) {
        const FollowEndScrollPhysics physics([follow] { return follow; });
        const ScrollMetrics old{1000, 0, 1000, 300, false, true};
        const ScrollMetrics now{1000, 0, 1200, 300, false, true};
        EXPECT_EQ(physics.adjustPositionForNewDimensions(old, now, false, 0), follow ? 1200 : 1000);
        // Not at the end: the pixels stay.
        const ScrollMetrics middle{400, 0, 1000, 300, false, true};
        EXPECT_EQ(physics.adjustPositionForNewDimensions(middle, {400, 0, 1200, 300, false, true}, false, 0), 400);
    }
    // Released past the end it goes back at once, without a spring.
    const FollowEndScrollPhysics physics([] { return true; });
    auto path = physics.createBallisticSimulation({1040, 0, 1000, 300, false, true}, 800);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->isDone(0));
    EXPECT_EQ(path->restX(), 1000);
}

TEST(FollowEnd, AppendedRowsStayInViewUntilTheUserScrollsUpAndResumeAtTheEnd) {
    test::ClockScene scene(QSize(200, 300), kList);
    ASSERT_TRUE(scene.root);
    auto *scroller = scene.item<scrolling::ScrollController>("scroller");
    QQuickItem *list = scene.item("list");
    ASSERT_TRUE(scroller && list);
    const auto append = [&](int n) {
        QMetaObject::invokeMethod(scene.root, "append", Q_ARG(QVariant, n));
        scene.at(scene.now + 0.02);
    };
    const auto maxY = [&] { return list->property("contentHeight").toDouble() - list->height(); };

    append(100);
    ASSERT_GT(maxY(), 0);
    EXPECT_DOUBLE_EQ(scroller->pixels(), maxY());
    for (int i = 0; i < 10; ++i) {
        append(10);
    }
    EXPECT_DOUBLE_EQ(scroller->pixels(), maxY());
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), maxY());

    // Dragging toward the start stops following before the drag ends.
    auto drag = scroller->position()->drag();
    drag->update(40);
    scene.at(scene.now + 0.02);
    EXPECT_EQ(scene.root->property("leaves").toInt(), 1);
    EXPECT_FALSE(scene.root->property("follow").toBool());
    drag->end(0);
    const double held = scroller->pixels();
    append(10);
    EXPECT_DOUBLE_EQ(scroller->pixels(), held);
    EXPECT_LT(scroller->pixels(), maxY());

    // Back to the end by the user: following resumes, and sticks.
    drag = scroller->position()->drag();
    drag->update(-10000);
    drag->end(0);
    scene.at(scene.now + 0.02);
    EXPECT_EQ(scene.root->property("reaches").toInt(), 1);
    EXPECT_TRUE(scene.root->property("follow").toBool());
    append(10);
    EXPECT_DOUBLE_EQ(scroller->pixels(), maxY());
}

TEST(FollowEnd, SwitchingFollowingOnInTheMiddleJumpsToTheEndAfterTheFrame) {
    test::ClockScene scene(QSize(200, 300), kList);
    ASSERT_TRUE(scene.root);
    auto *scroller = scene.item<scrolling::ScrollController>("scroller");
    QQuickItem *list = scene.item("list");
    scene.root->setProperty("follow", false);
    QMetaObject::invokeMethod(scene.root, "append", Q_ARG(QVariant, 100));
    scene.at(0.05);
    scroller->position()->jumpTo(200);
    scene.at(0.1);
    EXPECT_DOUBLE_EQ(scroller->pixels(), 200);
    scene.root->setProperty("follow", true);
    EXPECT_DOUBLE_EQ(scroller->pixels(), 200);
    scene.at(0.15);
    EXPECT_DOUBLE_EQ(scroller->pixels(), list->property("contentHeight").toDouble() - list->height());
}
