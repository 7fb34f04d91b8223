// The glyph items in a real window: golden images (fill levels, mirroring,
// caption marks, the moving glyphs), mirroring by direction, fill steps
// and colour changes that keep the mesh, the warning for an unknown name,
// AnimatedGlyph on the clock.
#include "tests/support/log_capture.h"
#include "tests/support/qt_print.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/kit/glyph_icon.h"
#include "veltrin/kit/motion.h"
#include "veltrin/ui/animation_clock.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::kit;

namespace {
// Anti-aliased edges differ slightly between rasterisers; shapes do not.
constexpr int kTolerance = 24;

template <typename T> T *child(QQuickItem *root, const char *name) {
    return root->findChild<T *>(QString::fromLatin1(name));
}
} // namespace

TEST(GlyphIconView, FillLevelsAndMirroringMatchTheGoldenImage) {
    test::ViewHarness harness(QSize(168, 112));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Kit
Item {
    width: 168; height: 112
    Row {
        x: 4; y: 4; spacing: 8
        Repeater {
            model: [0, 0.5, 1]
            GlyphIcon { glyph: "lock"; size: 48; fill: modelData; color: "#1d3f8f" }
        }
    }
    Row {
        x: 4; y: 60; spacing: 8
        Repeater {
            model: [0, 0.5, 1]
            GlyphIcon { glyph: "undo"; size: 48; fill: modelData; color: "#1d3f8f"; rightToLeft: true }
        }
    }
}
)");
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph draws no geometry";
    }
    EXPECT_TRUE(test::matchesGolden(harness.grab(), QStringLiteral("glyph-fill-levels"), kTolerance));
}

TEST(GlyphIconView, MirrorsOnlyGlyphsThatReadInTheTextDirection) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Kit
Item {
    GlyphIcon { objectName: "backRtl"; glyph: Glyphs.named("back"); rightToLeft: true }
    GlyphIcon { objectName: "backLtr"; glyph: Glyphs.named("back"); rightToLeft: false }
    GlyphIcon { objectName: "lockRtl"; glyph: "lock"; rightToLeft: true }
    GlyphIcon { objectName: "sidebarApp"; glyph: Glyphs.sidebar(0) }
}
)");
    ASSERT_TRUE(root);
    EXPECT_TRUE(child<GlyphIcon>(root, "backRtl")->mirrored());
    EXPECT_FALSE(child<GlyphIcon>(root, "backLtr")->mirrored());
    EXPECT_FALSE(child<GlyphIcon>(root, "lockRtl")->mirrored());
    // Without a direction of its own the icon follows the application's.
    auto *sidebar = child<GlyphIcon>(root, "sidebarApp");
    EXPECT_FALSE(sidebar->mirrored());
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    EXPECT_TRUE(sidebar->mirrored());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_FALSE(sidebar->mirrored());
    // No size: 24 x 24.
    EXPECT_EQ(sidebar->width(), 24);
    EXPECT_EQ(sidebar->height(), 24);
}

TEST(GlyphIconView, CaptionMarksAndMovingGlyphsMatchTheGoldenImages) {
    test::ViewHarness harness(QSize(168, 112));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Kit
Item {
    width: 168; height: 112
    Row {
        x: 4; y: 4; spacing: 6
        Repeater {
            model: [CaptionIcon.Minimize, CaptionIcon.Maximize, CaptionIcon.Restore, CaptionIcon.Close]
            CaptionIcon { glyph: modelData; color: "#202020"; width: 16; height: 16 }
        }
    }
    Row {
        x: 4; y: 28; spacing: 8
        Repeater {
            model: [0, 0.5, 1]
            GlyphIcon { glyph: Glyphs.playPause(modelData); size: 36; color: "#1d3f8f" }
        }
    }
    Row {
        x: 4; y: 70; spacing: 8
        Repeater {
            model: [0, 0.5, 1]
            GlyphIcon { glyph: Glyphs.sidebar(modelData); size: 36; color: "#1d3f8f"; rightToLeft: false }
        }
    }
}
)");
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph draws no geometry";
    }
    const QImage frame = harness.grab();
    EXPECT_TRUE(test::matchesGolden(frame, QStringLiteral("glyph-caption-and-moving"), kTolerance));
    // The minimize line of a 10 x 10 mark lies on y = 5.5 (the icon at
    // 4 + 3, 4 + 3): full ink on row 12, none on rows 10 and 14.
    EXPECT_LT(qRed(frame.pixel(11, 12)), 0x60);
    EXPECT_EQ(frame.pixel(11, 10), qRgb(255, 255, 255));
    EXPECT_EQ(frame.pixel(11, 14), qRgb(255, 255, 255));
}

TEST(GlyphIconView, ColourAndFillWithinAStepKeepTheMesh) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Kit
GlyphIcon { glyph: "picture"; fill: 0.1875 }
)");
    ASSERT_TRUE(root);
    auto *icon = qobject_cast<GlyphIcon *>(root);
    ASSERT_TRUE(harness.waitFor([&] { return icon->mesh() != nullptr; }));
    const auto mesh = icon->mesh();
    icon->setColor(QColor(200, 0, 0, 128));
    icon->setFill(0.1875 + 0.3 / 32);
    harness.grab();
    EXPECT_EQ(icon->mesh(), mesh);
    icon->setFill(0.5);
    harness.grab();
    EXPECT_NE(icon->mesh(), mesh);
}

// An empty name is "no glyph" (a binding that shows an icon only
// sometimes); only a name the catalogue lacks is worth a warning.
TEST(GlyphIconView, OnlyAnUnknownNameIsLogged) {
    test::LogCapture logs;
    GlyphIcon icon;
    icon.setGlyph(QVariant(QString()));
    Glyphs glyphs;
    glyphs.named(QString());
    EXPECT_EQ(logs.lines(), QStringList());
    icon.setGlyph(QVariant(QStringLiteral("no-such-glyph")));
    EXPECT_EQ(logs.lines().size(), 1);
}

TEST(AnimatedGlyphView, FillsAndSwellsOnTheClock) {
    double now = 0;
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Kit
Item {
    AnimatedGlyph { objectName: "on"; glyph: "home"; selected: true }
    AnimatedGlyph { objectName: "off"; glyph: "home" }
}
)");
    ASSERT_TRUE(root);
    AnimationClock::of(harness.window())->setTimeSourceForTesting([&] { return now; });
    auto *on = child<AnimatedGlyph>(root, "on");
    auto *off = child<AnimatedGlyph>(root, "off");
    // Selected from the start: filled, at scale 1, no swell.
    EXPECT_EQ(on->fill(), 1);
    EXPECT_EQ(on->scale(), 1);
    EXPECT_FALSE(on->popping());

    const auto at = [&](double seconds) {
        now = seconds;
        const int frames = AnimationClock::of(harness.window())->frameCount();
        harness.waitFor([&] { return AnimationClock::of(harness.window())->frameCount() > frames + 1; });
    };
    off->setSelected(true);
    at(0.0);
    at(0.175);
    // Halfway: the ease-in-out cubic at 0.5 and the full swell.
    EXPECT_NEAR(off->fill(), Curves::transform(Curves::EaseInOutCubic, 0.5), 1e-6);
    EXPECT_NEAR(off->scale(), 1.1, 1e-6);
    // Off and on again within the swell: it does not restart.
    off->setSelected(false);
    off->setSelected(true);
    at(0.36);
    EXPECT_FALSE(off->popping());
    EXPECT_EQ(off->scale(), 1);
    EXPECT_EQ(off->fill(), 1);
    // Deselecting only empties.
    off->setSelected(false);
    at(0.36 + 0.175);
    EXPECT_EQ(off->scale(), 1);
    EXPECT_NEAR(off->fill(), Curves::transform(Curves::EaseInOutCubic, 0.5), 1e-6);
    at(0.8);
    EXPECT_EQ(off->fill(), 0);
}
