// The scroll position and its physics as values, and the scroll controller
// over a 1,000-row ListView whose own gestures are off.
#include "tests/support/view/clock_scene.h"
#include "veltrin/scrolling/scroll_controller.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::scrolling;
using veltrin::test::ClockScene;

namespace {

ScrollMetrics metrics(double pixels, double min = 0, double max = 1000) {
    ScrollMetrics m;
    m.pixels = pixels;
    m.minExtent = min;
    m.maxExtent = max;
    m.viewport = 400;
    m.hasDimensions = true;
    return m;
}

// Halves every user offset and asks its parent for the rest.
class HalfDrag : public ScrollPhysics {
public:
    using ScrollPhysics::ScrollPhysics;
    double applyPhysicsToUserOffset(const ScrollMetrics &m, double offset) const override {
        return ScrollPhysics::applyPhysicsToUserOffset(m, offset / 2);
    }
};

const QByteArray kList = R"(import QtQuick
import Veltrin.Scrolling
Item {
    width: 300; height: 400
    property int tapped: -1
    property real wheeledOutside: 0
    MouseArea { anchors.fill: parent; onWheel: (wheel) => wheeledOutside += wheel.angleDelta.y }
    ScrollController {
        objectName: "controller"; anchors.fill: parent
        ListView {
            objectName: "list"; anchors.fill: parent; interactive: false; model: 1000
            delegate: Rectangle { width: ListView.view.width; height: 40; color: index % 2 ? "white" : "lightgray"
                MouseArea { anchors.fill: parent; onClicked: tapped = index } }
        }
    }
})";

struct ListScene : ClockScene {
    ScrollController *controller;
    QQuickItem *list;
    ulong time = 1000;
    ListScene() : ClockScene(QSize(300, 400), kList) {
        controller = item<ScrollController>("controller");
        list = item("list");
    }
    double contentY() const { return list->property("contentY").toDouble(); }
    void mouse(QEvent::Type type, QPointF pos) {
        time += 16;
        QMouseEvent event(type, pos, pos, harness.window()->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(harness.window(), &event);
    }
    // A drag from `from` by `dy` in `steps` moves, one frame apart.
    void drag(QPointF from, double dy, int steps = 10, bool release = true) {
        mouse(QEvent::MouseButtonPress, from);
        for (int i = 1; i <= steps; ++i) {
            mouse(QEvent::MouseMove, from + QPointF(0, dy * i / steps));
        }
        if (release) {
            mouse(QEvent::MouseButtonRelease, from + QPointF(0, dy));
        }
    }
    bool wheel(QPointF pos, int angle) {
        QWheelEvent event(pos, harness.window()->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(harness.window(), &event);
        return event.isAccepted();
    }
};

double slop() { return QGuiApplication::styleHints()->startDragDistance(); }

} // namespace

TEST(ScrollPhysics, ClampingRefusesWhatPassesAnEdge) {
    const ClampingScrollPhysics physics;
    struct Case {
        double pixels, value, overscroll;
    };
    const Case cases[] = {
        {500, 600, 0},    // inside
        {100, -50, -50},  // hits the top
        {0, -10, -10},    // further past the top
        {900, 1100, 100}, // hits the end
        {1000, 1010, 10}, // further past the end
        {0, 10, 0},       // away from the top
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(physics.applyBoundaryConditions(metrics(c.pixels), c.value), c.overscroll) << c.pixels;
    }
    // Slow releases and flings into an edge rest; a fast one coasts to a
    // stop inside the extents.
    EXPECT_EQ(physics.createBallisticSimulation(metrics(500), 20), nullptr);
    EXPECT_EQ(physics.createBallisticSimulation(metrics(0), -2000), nullptr);
    auto fling = physics.createBallisticSimulation(metrics(500), 2000);
    ASSERT_NE(fling, nullptr);
    EXPECT_GT(fling->restX(), 500);
    EXPECT_LE(fling->restX(), 1000);
    // Out of range it goes back at once.
    EXPECT_DOUBLE_EQ(physics.createBallisticSimulation(metrics(1200), 0)->restX(), 1000);
}

TEST(ScrollPhysics, ChainAsksItsParentForTheRest) {
    auto chain = std::make_shared<HalfDrag>(std::make_shared<ClampingScrollPhysics>());
    EXPECT_DOUBLE_EQ(chain->applyPhysicsToUserOffset(metrics(500), 40), 20);
    EXPECT_DOUBLE_EQ(chain->applyBoundaryConditions(metrics(100), -50), -50);
    ScrollPosition position(chain);
    position.applyDimensions(0, 1000, 400, false);
    auto drag = position.drag();
    EXPECT_TRUE(position.isDragged());
    drag->update(-40); // finger up: content moves on
    EXPECT_DOUBLE_EQ(position.pixels(), 20);
    drag->end(0);
    EXPECT_FALSE(position.isDragged());
}

TEST(ScrollPosition, OpensAtItsInitialOffsetWithinTheExtents) {
    ScrollPosition atEnd({}, std::numeric_limits<double>::max());
    atEnd.applyDimensions(0, 5000, 400, false);
    EXPECT_DOUBLE_EQ(atEnd.pixels(), 5000);
    // An end-anchored list keeps its end in place while its viewport grows.
    ScrollPosition reversed({}, 5000);
    reversed.applyDimensions(0, 5000, 400, true);
    reversed.applyDimensions(0, 4900, 500, true);
    EXPECT_DOUBLE_EQ(reversed.pixels() + 500, 5400);
}

TEST(ScrollController, DragMovesTheListAndTapsReachTheRows) {
    ListScene scene;
    ASSERT_TRUE(scene.controller && scene.list);
    EXPECT_DOUBLE_EQ(scene.contentY(), 0);
    // Finger up by 200: the list follows from where the drag was claimed.
    scene.drag(QPointF(150, 300), -200);
    EXPECT_NEAR(scene.contentY(), 200 - slop(), 1e-6);
    EXPECT_EQ(scene.root->property("tapped").toInt(), -1);
    // A drag down past the top stops at the top.
    scene.controller->position()->jumpTo(100);
    scene.drag(QPointF(150, 100), 280, 20);
    scene.at(2);
    EXPECT_DOUBLE_EQ(scene.contentY(), 0);
    // A press without a move is a tap on the row under it (the second).
    scene.mouse(QEvent::MouseButtonPress, QPointF(150, 60));
    scene.mouse(QEvent::MouseButtonRelease, QPointF(150, 60));
    EXPECT_EQ(scene.root->property("tapped").toInt(), 1);
}

TEST(ScrollController, ReleaseFlingsOnTheClock) {
    ListScene scene;
    scene.drag(QPointF(150, 350), -300, 6);
    const double released = scene.contentY();
    EXPECT_FALSE(scene.controller->dragging());
    scene.at(0.1);
    const double early = scene.contentY();
    EXPECT_GT(early, released);
    scene.runTo(3);
    const double rest = scene.contentY();
    EXPECT_GT(rest, early);
    scene.at(3.5);
    EXPECT_DOUBLE_EQ(scene.contentY(), rest);
    EXPECT_TRUE(dynamic_cast<IdleScrollActivity *>(scene.controller->position()->activity()));
}

TEST(ScrollController, WheelStepsAndLeavesTheTopToItsOwner) {
    ListScene scene;
    // Up at the top: nothing to scroll, the step goes on to the item around.
    scene.wheel(QPointF(150, 200), 120);
    EXPECT_EQ(scene.root->property("wheeledOutside").toInt(), 120);
    EXPECT_TRUE(scene.wheel(QPointF(150, 200), -120));
    EXPECT_DOUBLE_EQ(scene.contentY(), ScrollController::wheelStep());
    EXPECT_EQ(scene.root->property("wheeledOutside").toInt(), 120);
}

namespace {

// An owner that sees every claimed move before the list.
class Recording : public ScrollPosition {
public:
    using ScrollPosition::ScrollPosition;
    struct Drag : ScrollDrag {
        Recording *owner;
        PositionDrag inner;
        explicit Drag(Recording *o) : owner(o), inner(o) {}
        void update(double delta) override {
            // Takes the first 50 px of an upward move itself.
            const double take = std::max(delta, -std::max(0.0, 50 - owner->taken));
            owner->taken -= take;
            inner.update(delta - take);
        }
        void end(double velocity) override { inner.end(velocity); }
        void cancel() override { inner.cancel(); }
    };
    std::unique_ptr<ScrollDrag> drag() override {
        ScrollPosition::drag();
        return std::make_unique<Drag>(this);
    }
    double taken = 0;
};

class RecordingSource : public ScrollPositionSource {
public:
    ScrollPosition *createPosition(std::shared_ptr<const ScrollPhysics> physics) override {
        made = new Recording(std::move(physics));
        return made;
    }
    QPointer<ScrollPosition> made;
};

} // namespace

TEST(ScrollController, TakesItsPositionFromTheOwnerAbove) {
    ListScene scene;
    RecordingSource source;
    auto *scope = qobject_cast<PrimaryScroll *>(qmlAttachedPropertiesObject<PrimaryScroll>(scene.root, true));
    scope->setSource(&source);
    ASSERT_TRUE(source.made);
    EXPECT_EQ(scene.controller->position(), source.made.data());
    scene.drag(QPointF(150, 300), -200);
    auto *owner = static_cast<Recording *>(source.made.data());
    EXPECT_DOUBLE_EQ(owner->taken, 50);
    EXPECT_NEAR(scene.contentY(), 200 - slop() - 50, 1e-6);
}
