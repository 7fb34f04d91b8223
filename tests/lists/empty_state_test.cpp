// The empty-state picture and placeholder in a real window on the clock's
// test time: three pictures at rest against golden images, the entrance
// picked once and run over 900 ms, skipped while motion is reduced; the
// placeholder's compact layout and its texts.
#include "tests/support/view/accessibility.h"
#include "tests/support/view/clock_scene.h"
#include "veltrin/kit/motion.h"
#include "veltrin/lists/illustration_item.h"

#include <QQmlProperty>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::test;
using veltrin::lists::EmptyIllustrationCanvas;

namespace {
// Anti-aliased edges differ slightly between rasterisers.
constexpr int kTolerance = 24;

// Scope guard over the motion setting, which lives in the shared kit::Motion instance and so would
// carry over into later tests. The destructor puts the old value back even when a test leaves
// early through a failed ASSERT or a GTEST_SKIP. Declare it before the scene: the scene is then
// built under the setting and destroyed before it is restored.
struct ReducedMotion {
    // The old value is read in the initialiser list, before the body overwrites it; reading it
    // after setReduced would restore the wrong state.
    explicit ReducedMotion(bool reduced) : before(kit::Motion::instance()->reduced()) {
        kit::Motion::instance()->setReduced(reduced);
    }
    ~ReducedMotion() { kit::Motion::instance()->setReduced(before); }
    bool before;
};
} // namespace

TEST(EmptyIllustration, ThreePicturesAtRestMatchTheGoldenImages) {
    const ReducedMotion reduced(true);
    // Three pictures of 120 side by side make 360, and a margin of 6 on each side gives 372 by
    // 132.
    ClockScene scene(QSize(372, 132), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Lists
Rectangle {
    width: 372; height: 132
    color: Theme.page
    Row {
        x: 6; y: 6; spacing: 0
        EmptyIllustration { objectName: "data"; illustration: Illustrations.Data; size: 120 }
        EmptyIllustration { objectName: "error"; illustration: Illustrations.Error; size: 120 }
        EmptyIllustration { objectName: "search"; illustration: Illustrations.Search; size: 120 }
    }
}
)");
    ASSERT_TRUE(scene.root);
    // No clock step has run yet, so a progress of 1 here shows that reduced motion starts the
    // pictures at their end.
    for (const char *name : {"data", "error", "search"})
        EXPECT_DOUBLE_EQ(scene.item(name)->property("progress").toDouble(), 1.0) << name;
    // The skip sits after the progress checks so that those still run under software rendering;
    // only the golden comparison is left out.
    if (scene.harness.softwareRendering())
        GTEST_SKIP() << "geometry needs a display";
    EXPECT_TRUE(matchesGolden(scene.harness.grab(), QStringLiteral("empty-pictures"), kTolerance));
}

TEST(EmptyIllustration, TheEntranceRunsOnceOver900Milliseconds) {
    const ReducedMotion reduced(false);
    ClockScene scene(QSize(200, 200), R"(
import QtQuick
import Veltrin.Lists
Item {
    width: 200; height: 200
    EmptyIllustration { objectName: "picture"; illustration: Illustrations.Rules; size: 160 }
}
)");
    ASSERT_TRUE(scene.root);
    QQuickItem *picture = scene.item("picture");
    const int entrance = picture->property("entrance").toInt();
    EXPECT_GE(entrance, 0);
    EXPECT_LE(entrance, 2);
    // 0.45 s is half of 900 ms, so progress should be near 0.5; the wide bounds test the duration
    // without pinning the exact value.
    scene.runTo(0.45);
    const double half = picture->property("progress").toDouble();
    EXPECT_GT(half, 0.3);
    EXPECT_LT(half, 0.7);
    scene.runTo(1.0);
    EXPECT_DOUBLE_EQ(picture->property("progress").toDouble(), 1.0);
    EXPECT_EQ(picture->property("entrance").toInt(), entrance);

    // Over many pictures every entrance turns up.
    QSet<int> seen;
    // The draws are random, so the loop stops as soon as all three values have been seen. With
    // equal odds, 200 draws would miss one of them with negligible probability.
    for (int i = 0; i < 200 && seen.size() < 3; ++i)
        seen.insert(EmptyIllustrationCanvas::randomEntrance());
    EXPECT_EQ(seen.size(), 3);
}

TEST(NullStatus, CompactWindowsGetTheSmallerPictureAndTheTexts) {
    const ReducedMotion reduced(true);
    // The two heights sit on either side of the compact limit: 559 gives the picture of 120, while
    // 560 already gives 160.
    for (const int height : {559, 560}) {
        ClockScene scene(QSize(360, height), R"(
import QtQuick
import Veltrin.Lists
NullStatus {
    width: 360; height: parent ? parent.height : 560
    anchors.fill: parent
    label: "No data"
    description: "Add an entry"
    illustration: Illustrations.Data
}
)");
        ASSERT_TRUE(scene.root);
        QQuickItem *picture = scene.item("picture");
        EXPECT_DOUBLE_EQ(picture->property("size").toDouble(), height < 560 ? 120 : 160) << height;
        EXPECT_EQ(scene.item("label")->property("text").toString(), QStringLiteral("No data"));
        EXPECT_TRUE(scene.item("description")->isVisible());
        EXPECT_TRUE(scene.root->property("entranceSkipped").toBool());
        EXPECT_TRUE(veltrin::test::everyControlNamedIn(scene.root));
    }
}
