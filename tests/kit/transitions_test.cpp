// The kit's transitions on the animation clock, as QML components in a
// test window: switchers, one-shot entrances, the visibility of bars, the
// expand icon, the dragged item's lift and the skeletons; reduced motion.
#include "tests/support/view/view_harness.h"
#include "veltrin/glass/liquid_glass.h"
#include "veltrin/kit/motion.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::kit;

namespace {

// A window whose clock runs on `now`, with a theme installed.
struct TransitionScene {
    Theme theme{nullptr};
    test::ViewHarness harness{QSize(200, 200)};
    double now = 0;
    QQuickItem *root = nullptr;

    explicit TransitionScene(const char *qml) {
        Theme::install(&theme);
        // The test's time from the start: an entrance starts on the first
        // frame, which comes late on a loaded machine.
        AnimationClock::of(harness.window())->setTimeSourceForTesting([this] { return now; });
        root = harness.load(QByteArray("import QtQuick\nimport Veltrin.Kit\n") + qml);
    }
    ~TransitionScene() {
        Motion::instance()->setReduced(false);
        Theme::install(nullptr);
    }
    // Moves the clock to `seconds` and lets two frames pass.
    void at(double seconds) {
        now = seconds;
        AnimationClock *clock = AnimationClock::of(harness.window());
        const int frames = clock->frameCount();
        harness.waitFor([&] { return clock->frameCount() > frames + 1; });
    }
    QQuickItem *item(const char *name) const { return root->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    double number(const char *name, const char *property) const { return item(name)->property(property).toDouble(); }
};

} // namespace

TEST(Transitions, EveryComponentLoadsWithoutWarnings) {
    const char *views[] = {
        "FadeBox { sourceComponent: Component { Rectangle { width: 10; height: 10 } } }",
        "FadeScaleBox { sourceComponent: Component { Rectangle { width: 10; height: 10 } } }",
        "FadeThroughBox { sourceComponent: Component { Rectangle { width: 10; height: 10 } } }",
        "FadeScaleEnterBox { Rectangle { width: 10; height: 10 } }",
        "FadeScaleEnterTransition { animation: 0.5; Rectangle { width: 10; height: 10 } }",
        "FadeSlideEnterTransition { animation: 0.5; Rectangle { width: 10; height: 10 } }",
        "AnimatedVisibility { sourceComponent: Component { Rectangle { width: 10; height: 10 } } }",
        "CommonExpandIcon { isExpanded: true }",
        "CommonProxyDecorator { animation: 1; Rectangle { width: 10; height: 10 } }",
        "SkeletonPill { width: 100; height: 14 }",
        "SkeletonText { width: 120; font.pixelSize: 20 }",
    };
    for (const char *view : views) {
        TransitionScene scene(view);
        EXPECT_TRUE(scene.root) << view;
        scene.at(0.1);
    }
}

TEST(Transitions, SwitchersCrossFadeAndFollowReducedMotion) {
    TransitionScene scene(R"(
Item {
    property int page: 0
    Component { id: a; Rectangle { objectName: "a"; implicitWidth: 40; implicitHeight: 20 } }
    Component { id: b; Rectangle { objectName: "b"; implicitWidth: 40; implicitHeight: 20 } }
    FadeBox { objectName: "fade"; width: 100; height: 50; sourceComponent: page % 2 ? b : a; key: page }
    FadeScaleBox { objectName: "scale"; width: 100; height: 50; sourceComponent: page % 2 ? b : a }
}
)");
    ASSERT_TRUE(scene.root);
    auto *fade = scene.item("fade");
    const auto slotOf = [&](QQuickItem *box, const char *name) -> QQuickItem * {
        auto *content = box->findChild<QQuickItem *>(QString::fromLatin1(name));
        return content ? content->parentItem() : nullptr;
    };
    // The first child shows at once.
    EXPECT_EQ(slotOf(fade, "a")->opacity(), 1);
    scene.at(0);
    scene.root->setProperty("page", 1);
    scene.at(0.15);
    // Halfway: the new child in along ease-out, the old out along ease-in.
    EXPECT_NEAR(slotOf(fade, "b")->opacity(), Curves::transform(Curves::EaseOut, 0.5), 1e-6);
    EXPECT_NEAR(slotOf(fade, "a")->opacity(), Curves::transform(Curves::EaseIn, 0.5), 1e-6);
    // Scaling from 0.4 about the centre, anchored centre-right.
    EXPECT_NEAR(slotOf(scene.item("scale"), "b")->scale(), 0.4 + 0.6 * Curves::transform(Curves::EaseInBack, 0.5),
                1e-6);
    EXPECT_EQ(slotOf(scene.item("scale"), "b")->x(), 60);
    scene.at(0.31);
    EXPECT_TRUE(scene.harness.waitFor([&] { return !slotOf(fade, "a"); }));

    // Reduced motion: the fade swaps at once, the fade-scale still animates.
    Motion::instance()->setReduced(true);
    scene.root->setProperty("page", 2);
    scene.at(0.4);
    EXPECT_EQ(slotOf(fade, "a")->opacity(), 1);
    EXPECT_TRUE(scene.harness.waitFor([&] { return !slotOf(fade, "b"); }));
    EXPECT_LT(slotOf(scene.item("scale"), "a")->opacity(), 1);
}

TEST(Transitions, AnimatedVisibilityHidesShowsAndDrops) {
    TransitionScene scene(R"(
AnimatedVisibility {
    objectName: "bar"
    motion: AnimatedVisibility.BottomNavigation
    sourceComponent: Component { Rectangle { objectName: "nav"; implicitWidth: 200; implicitHeight: 60 } }
}
)");
    ASSERT_TRUE(scene.root);
    QQuickItem *bar = scene.root;
    EXPECT_EQ(bar->implicitHeight(), 60);
    scene.at(0);
    bar->setProperty("shown", false);
    scene.at(0.15);
    // Hiding: still drawn, but no input, focus or accessibility.
    ASSERT_TRUE(scene.item("nav"));
    EXPECT_FALSE(bar->isEnabled());
    const double halfway = bar->implicitHeight();
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 60);
    // Shown again before the end: forward from where it stood, never dropped.
    bar->setProperty("shown", true);
    scene.at(0.16);
    EXPECT_TRUE(scene.item("nav"));
    EXPECT_GE(bar->implicitHeight(), halfway - 1e-9);
    scene.at(0.6);
    EXPECT_EQ(bar->implicitHeight(), 60);
    // Hidden to the end: the content is dropped.
    bar->setProperty("shown", false);
    scene.at(0.61);
    scene.at(1.0);
    EXPECT_TRUE(scene.harness.waitFor([&] { return !scene.item("nav"); }));
    EXPECT_EQ(bar->implicitHeight(), 0);
}

TEST(Transitions, EntranceExpandIconLiftAndSkeletons) {
    TransitionScene scene(R"(
Item {
    FadeScaleEnterBox { objectName: "enter"; Rectangle { width: 10; height: 10 } }
    CommonExpandIcon { objectName: "openIcon"; isExpanded: true }
    CommonExpandIcon { objectName: "icon" }
    CommonProxyDecorator { objectName: "lifted"; animation: 1 }
    SkeletonPill { objectName: "first"; width: 100 }
}
)");
    ASSERT_TRUE(scene.root);
    // Created expanded: turned half at once; toggling turns over 200 ms.
    EXPECT_EQ(scene.item("openIcon")->rotation(), 180);
    EXPECT_EQ(scene.item("icon")->rotation(), 0);
    scene.at(0);
    scene.item("icon")->setProperty("isExpanded", true);
    scene.at(0.1);
    EXPECT_NEAR(scene.item("icon")->rotation(), 180 * Curves::transform(Curves::FastOutSlowIn, 0.5), 1e-6);
    scene.at(0.35);
    // The entrance ran once to its end; the dragged item is at 102 %.
    EXPECT_EQ(scene.number("enter", "animation"), 1);
    EXPECT_EQ(scene.item("enter")->scale(), 1);
    EXPECT_NEAR(scene.item("lifted")->scale(), 1.02, 1e-9);
    // The pill pulses between 0.5 and 1.
    const double opacity = scene.item("first")->opacity();
    EXPECT_GE(opacity, 0.5);
    EXPECT_LE(opacity, 1.0);
}

TEST(Transitions, SkeletonsPulseInStepAndStandStillWhenReduced) {
    // The real clock: the pulse takes its phase from the wall clock.
    Theme theme(nullptr);
    Theme::install(&theme);
    {
        test::ViewHarness harness(QSize(200, 100));
        QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Kit
Item {
    id: root
    property Item second: null
    SkeletonPill { objectName: "first"; width: 100; height: 14 }
    Component { id: later; SkeletonPill { width: 100; height: 14; y: 40 } }
    function addSecond() { second = later.createObject(root) }
}
)");
        ASSERT_TRUE(root);
        auto *first = root->findChild<QQuickItem *>(QStringLiteral("first"));
        QTest::qWait(230);
        QMetaObject::invokeMethod(root, "addSecond");
        auto *second = root->property("second").value<QQuickItem *>();
        ASSERT_TRUE(second);
        ASSERT_TRUE(
            harness.waitFor([&] { return second->findChild<Controller *>()->running() && second->opacity() != 1.0; }));
        harness.grab();
        EXPECT_NEAR(first->opacity(), second->opacity(), 0.02);

        Motion::instance()->setReduced(true);
        EXPECT_EQ(first->opacity(), 1);
        EXPECT_FALSE(first->findChild<Controller *>()->running());
        Motion::instance()->setReduced(false);
    }
    Theme::install(nullptr);
}

TEST(Transitions, AGlassPressFollowsReducedMotion) {
    TransitionScene scene("Item {}");
    ASSERT_TRUE(scene.root);
    auto *pane = new glass::LiquidGlass(scene.root);
    pane->setSize(QSizeF(100, 40));
    pane->setPressed(true);
    scene.at(1); // the press starts on this frame
    scene.at(1.06);
    EXPECT_GT(pane->press(), 0);
    EXPECT_LT(pane->press(), 1); // on its way over 120 ms
    Motion::instance()->setReduced(true);
    pane->setPressed(false);
    EXPECT_EQ(pane->press(), 0); // at once
    delete pane;
}
