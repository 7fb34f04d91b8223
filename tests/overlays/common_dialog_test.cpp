// The alert dialog on its route: settled with glass on and off (goldens),
// its value through the awaited task, a body longer than the window
// scrolling inside the card.
#include "tests/support/view/view_harness.h"
#include "veltrin/glass/liquid_glass.h"
#include "veltrin/navigation/alert_route.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/ui/animation_clock.h"

#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::navigation;

namespace {

// Glass goldens: a few levels per channel for the GPU's rounding.
constexpr int kTolerance = 3;

// The raw string is cut open twice to splice in the glass flag and the line count. The dialog
// stays a bare Component, so loading the scene builds no dialog until DialogScene::show() pushes
// it. The buttons hand their own names to pop(), which is the value the awaiting side receives.
QByteArray scene(bool glass, int bodyLines) {
    return R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Overlays
LiquidGlassHost {
    width: 400; height: 300
    LiquidGlassScope.enabled: )" +
           QByteArray(glass ? "true" : "false") + R"(
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Item {
            Rectangle { width: 200; height: 300; color: "#d04020" }
            Rectangle { x: 200; width: 200; height: 300; color: "#2050c0" } } } }
    property Component dialog: Component { CommonDialog {
        title: "Delete profile"
        Repeater { model: )" +
           QByteArray::number(bodyLines) + R"(
            Text { text: "The profile and its rules go."; textFormat: Text.PlainText } }
        actions: [
            Rectangle { objectName: "cancel"; implicitWidth: 80; implicitHeight: 48; radius: 24; color: "#808080"
                MouseArea { anchors.fill: parent; onClicked: BaseNavigator.pop(parent, "cancel") } },
            Rectangle { objectName: "ok"; implicitWidth: 80; implicitHeight: 48; radius: 24; color: "#2060ff"
                MouseArea { anchors.fill: parent; onClicked: BaseNavigator.pop(parent, "ok") } } ] } }
}
)";
}

// The clock's time source captures this scene by pointer, so a scene has to stay where it was
// built; a copy would leave the clock reading the first one's time.
struct DialogScene {
    test::ViewHarness harness{QSize(400, 300)};
    double now = 0;
    QQuickItem *root = nullptr;
    Navigator *navigator = nullptr;
    explicit DialogScene(bool glass, int lines = 2) {
        // The test time goes in before the scene loads, so no animation begins on real time and
        // then sees the clock jump.
        AnimationClock::of(harness.window())->setTimeSourceForTesting([this] { return now; });
        root = harness.load(scene(glass, lines));
        if (root) {
            navigator = root->findChild<Navigator *>("nav");
        }
    }
    // Waits for n further frames at an unchanged test time. An update is requested at each poll
    // because a scene at rest draws no frame by itself, and the count would then stand still.
    void frames(int n) {
        AnimationClock *clock = AnimationClock::of(harness.window());
        const int start = clock->frameCount();
        harness.waitFor([&] {
            harness.window()->update();
            return clock->frameCount() >= start + n;
        });
        // Runs what the last frame left in the event queue before the caller looks at the scene.
        QCoreApplication::processEvents();
    }
    // Needs a loaded scene with its navigator. The first two frames let the opening begin at the
    // current time; the clock then jumps a whole second and three more frames bring the card to
    // its settled state. Jumping first would leave the opening to start at the later time and be
    // caught half way.
    RouteResult *show() {
        RouteResult *result =
            showFloatingDialog(navigator->current()->content(), root->property("dialog").value<QQmlComponent *>());
        frames(2);
        now += 1;
        frames(3);
        return result;
    }
};

TEST(CommonDialog, SettledWithGlassOnAndOff) {
    for (const bool glass : {true, false}) {
        DialogScene s(glass);
        ASSERT_TRUE(s.root && s.navigator);
        s.show();
        QQuickItem *card = s.root->findChild<QQuickItem *>("dialogCard");
        ASSERT_TRUE(card);
        EXPECT_EQ(card->width(), 348);
        // An exact 1.0 shows that the opening has ended, not merely come close.
        EXPECT_DOUBLE_EQ(card->scale(), 1.0);
        // The goldens are left out under software rendering; the size and scale above are still
        // checked there.
        if (s.harness.softwareRendering()) {
            continue;
        }
        const QImage image = s.harness.grab();
        EXPECT_TRUE(test::matchesGolden(image, glass ? QStringLiteral("alert-glass") : QStringLiteral("alert-opaque"),
                                        kTolerance));
    }
}

TEST(CommonDialog, AnActionPopsWithItsValue) {
    DialogScene s(true);
    ASSERT_TRUE(s.root);
    RouteResult *result = s.show();
    QVariant value;
    bool done = false;
    // Connecting after show() is early enough, since nothing pops the dialog before the click
    // below.
    QObject::connect(result, &RouteResult::finished, [&](const QVariant &v) {
        value = v;
        done = true;
    });
    QQuickItem *ok = s.root->findChild<QQuickItem *>("ok");
    ASSERT_TRUE(ok);
    const QPointF at = ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2));
    QTest::mouseClick(s.harness.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    // The scene's time is not moved on after the click, so the value has to arrive while the test
    // clock stands still.
    ASSERT_TRUE(s.harness.waitFor([&] { return done; }));
    EXPECT_EQ(value.toString(), QStringLiteral("ok"));
}

TEST(CommonDialog, ALongBodyScrollsInsideTheWindow) {
    DialogScene s(false, 40);
    ASSERT_TRUE(s.root);
    s.show();
    QQuickItem *card = s.root->findChild<QQuickItem *>("dialogCard");
    ASSERT_TRUE(card);
    // For a 300 px window the card may be at most 268 px high, though forty lines of text need far
    // more.
    EXPECT_LE(card->height(), 300 - 32);
    QQuickItem *ok = s.root->findChild<QQuickItem *>("ok");
    ASSERT_TRUE(ok);
    // The button's lower edge is mapped to the scene's root. If the actions were laid out after
    // the unclipped body, this edge would fall below 300.
    const QPointF bottom = ok->mapToItem(s.root, QPointF(0, ok->height()));
    EXPECT_LE(bottom.y(), 300);
}

TEST(CommonDialog, ATrailingControlLeavesAFormTitleCentredOnTheFullWidth) {
    // In a form the control's width stays free on both sides; otherwise the
    // title takes what the control leaves.
    for (const bool form : {true, false}) {
        test::ViewHarness harness(QSize(400, 300));
        QByteArray qml = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Overlays
Item {
    width: 400; height: 300
    CommonDialog { title: "Entries"; form: FORM
        titleTrailing: Rectangle { implicitWidth: 60; implicitHeight: 30; color: "gray" } }
}
)";
        // The replace edits the string in place, which is why it is built anew for both values; a
        // second pass over the same string would find no FORM left.
        QQuickItem *root = harness.load(qml.replace("FORM", form ? "true" : "false"));
        ASSERT_TRUE(root);
        QQuickItem *title = root->findChild<QQuickItem *>("dialogTitle");
        ASSERT_TRUE(title);
        // The result is not checked: if the title gets no width in time, the expectations below
        // fail and say so.
        harness.waitFor([&] { return title->width() > 0; });
        QCoreApplication::processEvents();
        // The row is 288 px wide; the 60 taken off here is not the control's 60, which is
        // subtracted again below. In a form the title runs from 60 to 228, so its middle is 144,
        // half of 288. Otherwise it runs from 0 to 228 and its middle is 114.
        const double line = 348 - 60;
        if (form) {
            EXPECT_DOUBLE_EQ(title->x(), 60);
            EXPECT_DOUBLE_EQ(title->width(), line - 120);
        } else {
            EXPECT_DOUBLE_EQ(title->x(), 0);
            EXPECT_DOUBLE_EQ(title->width(), line - 60);
        }
    }
}

} // namespace
