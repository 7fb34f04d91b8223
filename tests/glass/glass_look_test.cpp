// The pane's look: styles and presets, the rim light's geometry, surface
// shadows and the goo outlines (pure geometry, plus golden pictures of the
// outlines and of panes over a known backdrop).
#include "tests/glass/glass_pixels.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/glass/goo.h"
#include "veltrin/glass/liquid_glass.h"
#include "veltrin/glass/liquid_glass_pane.h"
#include "veltrin/glass/liquid_glass_style.h"
#include "veltrin/glass/rim_light.h"
#include "veltrin/glass/surface_shadow.h"
#include "veltrin/ui/superellipse.h"
#include "veltrin/ui/theme.h"

#include <QPainter>
#include <QSGNode>
#include <QTest>
#include <QtMath>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace veltrin;
using namespace veltrin::glass;

namespace {

// Sets just the three roles these tests depend on. The container is a parameter because the dark
// tint is derived from it, which lets a test ask for fresh tints.
color::ColorScheme schemeOf(bool dark, color::Argb container = 0xff202428) {
    color::ColorScheme scheme(dark);
    scheme.set(color::Role::surfaceContainer, container);
    scheme.set(color::Role::surfaceBright, 0xfff8f8fc);
    scheme.set(color::Role::shadow, 0xff000000);
    return scheme;
}

} // namespace

// ---- Styles -------------------------------------------------------------------

TEST(GlassStyle, ScaleFadesTowardsNoGlassAndClamps) {
    const LiquidGlassStyle regular = LiquidGlassStyle::regular(schemeOf(false));
    // At 0 the strengths reach 0 and the colour factors reach their neutral 1, while the values
    // that shape the bevel and the sheen stay as they were.
    const LiquidGlassStyle none = regular.scale(0);
    EXPECT_EQ(none.tint.alpha(), 0);
    EXPECT_EQ(none.blur, 0);
    EXPECT_EQ(none.refraction, 0);
    EXPECT_EQ(none.saturation, 1);
    EXPECT_EQ(none.brightness, 1);
    EXPECT_EQ(none.bevel, 20);
    EXPECT_EQ(none.sheen, 0.17);
    EXPECT_EQ(none.sheenCurve, 1);
    EXPECT_EQ(none.sheenOffset, 0.38);
    // A far edge shade that was set stays set, with the value 0. That differs from having none,
    // which the pill keeps when scaled further down.
    ASSERT_TRUE(none.edgeShadeFar.has_value());
    EXPECT_EQ(*none.edgeShadeFar, 0);
    // Factors above 1 act as 1, so scaling cannot make glass stronger than its preset.
    EXPECT_EQ(regular.scale(1.5), regular.scale(1));
    EXPECT_EQ(regular.scale(1), regular);
    const LiquidGlassStyle half = regular.scale(0.5);
    // The distance from neutral is halved, not the value itself: 1 + 1.08 x 0.5 = 1.54.
    EXPECT_DOUBLE_EQ(half.saturation, 1 + (2.08 - 1) * 0.5);
    EXPECT_FALSE(LiquidGlassStyle::pill(schemeOf(false)).scale(0.5).edgeShadeFar.has_value());
}

TEST(GlassStyle, LerpAlwaysGivesAFarEdgeShade) {
    const LiquidGlassStyle pill = LiquidGlassStyle::pill(schemeOf(false));
    const LiquidGlassStyle regular = LiquidGlassStyle::regular(schemeOf(false));
    ASSERT_FALSE(pill.edgeShadeFar.has_value());
    const LiquidGlassStyle mid = LiquidGlassStyle::lerp(pill, regular, 0.5);
    // The pill has no far shade, yet the mix has one: the missing side is filled in so that there
    // are two numbers to blend.
    ASSERT_TRUE(mid.edgeShadeFar.has_value());
    EXPECT_NEAR(*mid.edgeShadeFar, 0.55, 1e-12);
    EXPECT_NEAR(mid.blur, 1.25, 1e-12);
    // t is not clamped.
    EXPECT_NEAR(LiquidGlassStyle::lerp(pill, regular, 2).blur, 5, 1e-12);
}

TEST(GlassStyle, PresetsFollowTheSchemesBrightness) {
    const auto light = schemeOf(false);
    const auto dark = schemeOf(true);
    EXPECT_EQ(LiquidGlassStyle::regular(light).tint.rgba(), 0x8AFDFDFDu);
    EXPECT_EQ(LiquidGlassStyle::pill(light).tint.rgba(), 0x93F4F4F4u);
    const QColor darkTint = darkGlassTint(dark);
    // The dark tint is the scheme's container colour moved to tone 7; the regular preset keeps
    // that colour and changes its alpha alone.
    EXPECT_EQ(darkTint.rgba(), QColor::fromRgba(color::shiftTone(0xff202428, 7)).rgba());
    EXPECT_NEAR(LiquidGlassStyle::regular(dark).tint.alphaF(), 0.62, 1e-3);
    EXPECT_EQ(LiquidGlassStyle::regular(dark).tint.rgb(), darkTint.rgb());
    EXPECT_NEAR(LiquidGlassStyle::menu(light).tint.alphaF(), 0.55, 1e-3);
    EXPECT_EQ(LiquidGlassStyle::menu(light).tint.rgb(), QColor::fromRgba(0xfff8f8fc).rgb());
    EXPECT_EQ(LiquidGlassStyle::menu(dark).brightness, 1.8);
    EXPECT_EQ(LiquidGlassStyle::lens(dark).brightness, 1.33);
    EXPECT_EQ(LiquidGlassStyle::lens(light).refraction, -4.3);
    EXPECT_EQ(LiquidGlassStyle::lensContent(light).dispersion, 3.6);
    EXPECT_EQ(*LiquidGlassStyle::tinted(dark, Qt::red).edgeShadeFar, 0.73);
    // The alert is the menu with blur 16.
    for (const auto &scheme : {light, dark}) {
        LiquidGlassStyle alert = LiquidGlassStyle::alert(scheme);
        EXPECT_EQ(alert.blur, 16);
        // With the blur put back, full equality shows that no other field of the two presets has
        // drifted apart.
        alert.blur = 12;
        EXPECT_EQ(alert, LiquidGlassStyle::menu(scheme));
    }
    // A default style is not neutral: its saturation is 1.5, where a style scaled to nothing has
    // 1.
    const LiquidGlassStyle none;
    EXPECT_EQ(none.saturation, 1.5);
    EXPECT_EQ(none.highlight, 0.6);
    EXPECT_FALSE(none.edgeShadeFar.has_value());
}

TEST(GlassStyle, FrostTakesItsFactorFromTheQualityUnlessGiven) {
    QColor colour(20, 40, 60);
    colour.setAlphaF(0.8F);
    // The colour's own alpha is multiplied by 0.45 for the higher quality and by 0.6 otherwise:
    // 0.8 becomes 0.36 or 0.48. A given factor of 1 leaves 0.8.
    EXPECT_NEAR(LiquidGlassStyle::frost(colour, true).tint.alphaF(), 0.36, 1e-3);
    EXPECT_NEAR(LiquidGlassStyle::frost(colour, false).tint.alphaF(), 0.48, 1e-3);
    EXPECT_NEAR(LiquidGlassStyle::frost(colour, true, 1.0).tint.alphaF(), 0.8, 1e-3);
    // The sign of the shift follows the frost colour: dark frost goes darker, white frost goes
    // lighter.
    EXPECT_EQ(LiquidGlassStyle::frost(colour, true).toneShift, -0.4);
    EXPECT_EQ(LiquidGlassStyle::frost(QColor(Qt::white), true).toneShift, 0.4);
    EXPECT_EQ(LiquidGlassStyle::frost(colour, true).blur, 24);
}

TEST(GlassStyle, EqualityAndHash) {
    const LiquidGlassStyle a = LiquidGlassStyle::regular(schemeOf(false));
    LiquidGlassStyle b = a;
    EXPECT_EQ(a, b);
    // Equal styles must hash alike, or a lookup by style in a hash would miss.
    EXPECT_EQ(qHash(a), qHash(b));
    // No far shade is a state of its own and compares unequal to the value the preset holds.
    b.edgeShadeFar.reset();
    EXPECT_NE(a, b);
    LiquidGlassStyle c = a;
    // NaN differs from itself, so even one style compared with itself is unequal. Equality
    // therefore works field by field, without a shortcut for the same object.
    c.magnify = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(c, c);
    LiquidGlassStyle d = a;
    d.sheenOffset = 0.39;
    EXPECT_NE(a, d);
    EXPECT_NE(qHash(a), qHash(d));
}

TEST(GlassStyle, TheDarkTintMemoIsEmptiedOnceItHoldsNine) {
    // Fill the memo with nine fresh colours (it may hold some from other
    // tests: the tenth lookup after a clear is what matters).
    color::Argb fresh = 0xff100000u;
    // Starting empty, the first lookup already leaves one entry. Starting from nine, one lookup
    // empties the memo and stores the new tint. Twelve rounds cover any fill level in between.
    for (int i = 0; i < 12 && darkGlassTintCount() != 1; ++i) {
        darkGlassTint(schemeOf(true, fresh += 0x10u));
    }
    ASSERT_EQ(darkGlassTintCount(), 1); // just emptied
    // One entry plus eight fresh colours makes nine, the most the memo holds.
    for (int i = 0; i < 8; ++i) {
        darkGlassTint(schemeOf(true, fresh += 0x10u));
    }
    EXPECT_EQ(darkGlassTintCount(), 9);           // the ninth did not empty it
    // The memo checks whether it is full before it looks for the key, so even a known colour
    // empties it and is stored again as its one entry.
    darkGlassTint(schemeOf(true, fresh - 0x10u)); // known, but the map is full
    EXPECT_EQ(darkGlassTintCount(), 1);
}

TEST(GlassStyle, MenuShadowsAndGlassFill) {
    const auto light = menuShadows(schemeOf(false));
    ASSERT_EQ(light.size(), 1);
    EXPECT_NEAR(light[0].color.alphaF(), 0.118, 2e-3);
    EXPECT_EQ(light[0].offset, QPointF(0, 8));
    EXPECT_EQ(light[0].blurRadius, 29);
    EXPECT_NEAR(menuShadows(schemeOf(true), 2)[0].color.alphaF(), 0.354, 2e-3);
    EXPECT_EQ(glassFillOf(schemeOf(true)).rgb(), QColor(Qt::white).rgb());
    // Light and dark schemes use different fills, and the light one is faint: an alpha of 0.13.
    EXPECT_NEAR(glassFillOf(schemeOf(false)).alphaF(), 0.13, 1e-3);
}

// ---- Rim light ----------------------------------------------------------------

TEST(GlassRim, TurnsMatchTheWorkedValues) {
    struct Case {
        QSizeF size;
        double radius;
        std::array<double, 8> angles;
    };
    // A quarter turn: angles run from 0, at the middle of the top edge, to the middle of the side.
    const double h = M_PI / 2;
    const Case cases[] = {
        {{200, 50}, 25, {0, 1.1861, 1.2490, 1.3838, h, h, h, h}},
        {{100, 100}, 20, {0, 0.3701, 0.5404, 0.7854, 1.0304, 1.1903, 1.3734, h}},
        // Clamped to half the shortest side: the same as radius 25.
        {{200, 50}, 400, {0, 1.1861, 1.2490, 1.3838, h, h, h, h}},
    };
    for (const Case &c : cases) {
        // The third and fifth turns are the ends of the corner. For 100 x 100 with radius 20 they
        // lie at atan(30 / 50) = 0.5404 and atan(50 / 30) = 1.0304.
        const auto turns = LiquidGlassRim::turns(c.size, c.radius);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_NEAR(turns[i].first, c.angles[i], 1e-4) << i;
            if (i > 0) {
                // The angles may repeat but must not go back. With radius 25 on a height of 50 the
                // side has no straight part, so the last four coincide.
                EXPECT_GE(turns[i].first, turns[i - 1].first);
            }
        }
        // The light is full at the middle of the top edge and gone at the middle of the side,
        // whatever the size.
        EXPECT_EQ(turns[0].second, 1.0);
        EXPECT_EQ(turns[7].second, 0.0);
    }
    // A negative radius counts as 0: every turn on the top edge or the side.
    for (const auto &[angle, light] : LiquidGlassRim::turns({100, 100}, -5)) {
        EXPECT_TRUE(std::abs(angle - M_PI / 4) < 1e-9 || angle == 0 || std::abs(angle - h) < 1e-9) << angle;
        (void)light;
    }
}

TEST(GlassRim, SweepStopsUniformsAndScale) {
    const auto stops = LiquidGlassRim::sweepStops({100, 100}, 20);
    // Four quarters of seven steps each, plus a stop at 1 that closes the sweep: 4 x 7 + 1 = 29.
    ASSERT_EQ(stops.size(), 29);
    EXPECT_DOUBLE_EQ(stops.front().first, 0);
    EXPECT_DOUBLE_EQ(stops.back().first, 1);
    EXPECT_DOUBLE_EQ(stops[7].first, 0.25); // bottom centre
    EXPECT_EQ(stops[7].second, 1.0);
    for (qsizetype i = 1; i < stops.size(); ++i) {
        // A gradient needs its stops in order; equal positions are allowed.
        EXPECT_GE(stops[i].first, stops[i - 1].first);
    }
    const LiquidGlassRim rim = LiquidGlassRim::alert(false);
    // The values are read by position: the eight angles come first, then the eight lights already
    // multiplied by the shine, then the bands. Moving an entry means moving its reader as well.
    const auto u = rim.uniforms({100, 100}, 20);
    EXPECT_NEAR(u[1], 0.3701, 1e-4);
    EXPECT_NEAR(u[8], 0.16, 1e-12); // light 1 x shine
    EXPECT_NEAR(u[9], 0.68 * 0.16, 1e-12);
    EXPECT_NEAR(u[16], 1.0 / 3, 1e-12); // first band end
    EXPECT_NEAR(u[24], 5, 1e-12);       // 13/3 + 2/3
    EXPECT_EQ(u[25], 5);
    EXPECT_EQ(u[27], 5);
    EXPECT_EQ(u[28], 1.0);
    EXPECT_EQ(u[36], 0.035);
    EXPECT_EQ(u[39], 0);
    // Scaling is clamped at both ends: 2 acts as 1, and a negative factor gives no rim at all.
    EXPECT_EQ(rim.scale(2), rim);
    EXPECT_TRUE(rim.scale(-1).isNone());
    EXPECT_EQ(LiquidGlassRim::menu(true), (LiquidGlassRim{0.27, 0.1, 0.02, 0.22}));
}

TEST(GlassRim, TheHairlineLiesJustOutsideAndFadesTowardsTheMiddle) {
    QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        const LiquidGlassRim rim{0.9, 0.5, 0.1, 0};
        // The rect has no width, so it must leave no mark on the picture checked below.
        rim.paintLine(painter, QRectF(10, 10, 0, 60), 10); // empty: nothing
        rim.paintLine(painter, QRectF(10, 10, 100, 60), 10);
    }
    EXPECT_EQ(qAlpha(image.pixel(60, 15)), 0); // inside
    EXPECT_GT(qAlpha(image.pixel(60, 9)), 0);  // just above the top edge
    // The line is strongest at the left edge and weakest above the middle of the width, as the
    // alphas below spell out.
    EXPECT_GT(qAlpha(image.pixel(9, 40)), qAlpha(image.pixel(60, 9)));
    const LiquidGlassRim rim{0.9, 0.5, 0.1, 0};
    // The position runs along the width: 0 gives the end value 0.9, 0.025 the corner value 0.5,
    // and the middle at 0.5 gives 0.1.
    EXPECT_NEAR(rim.lineAlphaAt({100, 60}, 10, 0.5), 0.1, 1e-12);
    EXPECT_NEAR(rim.lineAlphaAt({100, 60}, 10, 0), 0.9, 1e-12);
    EXPECT_NEAR(rim.lineAlphaAt({100, 60}, 10, 0.025), 0.5, 1e-12);
}

// ---- Shadows ------------------------------------------------------------------

TEST(GlassShadow, SigmaReachAndTheOuterRing) {
    // No blur means no spread at all. For a radius of 10 the expected value equals 10 x 0.57735 +
    // 0.5.
    EXPECT_EQ(shadowSigma(0), 0);
    EXPECT_NEAR(shadowSigma(10), 6.2735, 1e-9);
    BoxShadow below;
    below.color = QColor(0, 0, 0, 200);
    below.offset = {0, 30};
    below.blurRadius = 6;
    BoxShadow hard;
    hard.spreadRadius = -4;
    // The reach is the largest one in the list, not the sum: the hard shadow is shrunk by 4 and
    // adds nothing. Here 30 + 3 x 3.964 is about 41.9.
    EXPECT_NEAR(shadowReach({below, hard}), 30 + 3 * shadowSigma(6), 1e-9);
    EXPECT_EQ(shadowReach({}), 0);
    const QSizeF size(80, 40);
    const QImage outer = outerShadowImage(size, AppRadius::all(12), {below}, 1);
    // The picture has a margin of the reach rounded up, here 42, so the shape's top left corner
    // lies at (reach, reach).
    const int reach = int(std::ceil(shadowReach({below})));
    // Nothing inside the shape even though the shadow lies mostly there.
    for (int y = reach + 8; y < reach + 32; y += 3) {
        for (int x = reach + 8; x < reach + 72; x += 3) {
            ASSERT_EQ(qAlpha(outer.pixel(x, y)), 0) << x << "," << y;
        }
    }
    // The shadow is moved down by 30 and covers y = 30 to 70 of the shape's own coordinates, so y
    // = 50 is its middle and nearly has the full alpha of 200.
    EXPECT_GT(qAlpha(outer.pixel(reach + 40, reach + 50)), 150); // below the shape
    // A hard shadow with a negative spread is a shrunken copy of the shape.
    QImage plain(100, 60, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::transparent);
    {
        QPainter painter(&plain);
        paintShadows(painter, QRectF(10, 10, 80, 40), AppRadius::all(0), {hard});
    }
    // The shape starts at x = 10 and the spread of -4 moves the shadow's edge to 14: pixel 12 is
    // outside, pixel 15 is inside and opaque.
    EXPECT_EQ(qAlpha(plain.pixel(12, 30)), 0);
    EXPECT_EQ(qAlpha(plain.pixel(15, 30)), 255);
    // An empty list paints nothing and leaves the painter as it was.
    QImage empty(20, 20, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    // This painter stays open so that its state can be examined after the call.
    QPainter painter(&empty);
    paintOuterShadows(painter, QRectF(2, 2, 10, 10), AppRadius::all(2), {});
    EXPECT_FALSE(painter.hasClipping());
}

TEST(GlassShadow, ARebuildDeletesTheNodesItReplaces) {
    // Every rebuild (every frame of a resize) replaces the shadow's child
    // nodes: the old ones are deleted, not only unlinked.
    struct Watched : QSGNode {
        bool *gone;
        // The flag lives outside the node, so it can still be read once the node is gone.
        // OwnedByParent lets a parent delete the node along with itself.
        explicit Watched(bool *flag) : gone(flag) { setFlag(OwnedByParent); }
        ~Watched() override { *gone = true; }
    };
    // The shadow node needs an item that belongs to a window.
    test::ViewHarness view;
    QQuickItem *root = view.load("import QtQuick\nItem { width: 200; height: 100 }");
    ASSERT_TRUE(root);
    BoxShadow shadow;
    shadow.blurRadius = 8;
    // With null for the old node the call makes a new one; later calls pass the node back in and
    // use what it returns.
    QSGNode *node = updateShadowNode(nullptr, root, QRectF(0, 0, 100, 50), AppRadius::all(8), {shadow}, true);
    ASSERT_TRUE(node);
    bool gone = false;
    auto *watched = new Watched(&gone);
    // The watched node joins the shadow's real children and must go with them at the next rebuild.
    node->appendChildNode(watched);
    // The width grows from 100 to 120, so the old geometry cannot be kept and the children are
    // replaced.
    node = updateShadowNode(node, root, QRectF(0, 0, 120, 50), AppRadius::all(8), {shadow}, true);
    ASSERT_TRUE(node);
    EXPECT_TRUE(gone);
    // One child is left: the new one has replaced the old ones instead of joining them.
    EXPECT_EQ(node->childCount(), 1);
    if (!gone)
        delete watched; // unlinked and left: not this test's leak
    delete node;
}

TEST(GlassShadow, SurfacesAlikeShareOnePictureAndTheCacheIsBounded) {
    test::ViewHarness harness(QSize(320, 120));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
Rectangle {
    width: 320; height: 120; color: "white"
    SurfaceShadow { objectName: "s0"; x: 20; y: 20; width: 60; height: 40; radius: 12 }
    SurfaceShadow { objectName: "s1"; x: 95; y: 20; width: 60; height: 40; radius: 12 }
    SurfaceShadow { objectName: "s2"; x: 170; y: 20; width: 60; height: 40; radius: 12 }
    SurfaceShadow { objectName: "s3"; x: 245; y: 20; width: 60; height: 40; radius: 12 }
}
)");
    ASSERT_TRUE(root);
    BoxShadow below;
    below.color = QColor(0, 0, 0, 120);
    below.offset = {0, 8};
    below.blurRadius = 12;
    BoxShadow tinted = below;
    tinted.color = QColor(0, 0, 120, 120);
    std::vector<SurfaceShadow *> items;
    for (int i = 0; i < 4; ++i) {
        // Three surfaces get the same shadow, the last one a tinted one. Size and radius are equal
        // for all four, so colour is the single difference.
        items.push_back(root->findChild<SurfaceShadow *>(QStringLiteral("s%1").arg(i)));
        ASSERT_TRUE(items.back());
        items.back()->setShadows({i == 3 ? tinted : below});
    }
    // The counter runs on across tests in the same process, so differences are compared, not
    // totals.
    const int before = shadowPicturesMade();
    QImage image = harness.grab();
    // Three alike, one in another colour: two pictures.
    EXPECT_EQ(shadowPicturesMade() - before, 2);
    EXPECT_EQ(shadowPicturesKept(harness.window()), 2);
    // Drawn below each surface, alike where they are alike.
    EXPECT_LT(image.pixelColor(50, 66).lightness(), 240);
    EXPECT_TRUE(test::nearColour(image.pixelColor(125, 66), image.pixelColor(50, 66), 2));
    // Moved, it keeps its picture; every new size makes one, and the window
    // keeps a bounded number of them.
    items[0]->setY(30);
    image = harness.grab();
    EXPECT_EQ(shadowPicturesMade() - before, 2);
    // Grabbing inside the loop draws a frame for every width; otherwise just the last one would
    // reach the renderer. Two pictures and 80 new widths make 82.
    for (int i = 1; i <= 80; ++i) {
        items[0]->setWidth(60 + i);
        (void)harness.grab();
    }
    EXPECT_EQ(shadowPicturesMade() - before, 82);
    EXPECT_LE(shadowPicturesKept(harness.window()), 64);
    // Of the sizes passed through only a few pictures no surface draws stay
    // beside the three in use and the one the first surface just left.
    EXPECT_LE(shadowPicturesKept(harness.window()), 3 + 1 + 4);
    // The surfaces still drawing the first picture keep it.
    image = harness.grab();
    // The last surfaces with the first picture were never resized. If trimming had dropped it
    // under them, their shadows would no longer match.
    EXPECT_TRUE(test::nearColour(image.pixelColor(200, 66), image.pixelColor(125, 66), 2));
}

// ---- Goo ----------------------------------------------------------------------

namespace {

struct Segment {
    QPointF a, b;
};

// Tells whether two segments properly cross: the ends of either one must lie on opposite sides of
// the other. Touching ends and overlapping lines do not count, because of the 1e-9 margin.
bool crosses(const Segment &s, const Segment &t) {
    // The sign tells on which side of the line from o to p the point q lies. For (0,0) to (2,2)
    // the point (0,2) gives 4 and (2,0) gives -4.
    const auto cross = [](QPointF o, QPointF p, QPointF q) {
        return (p.x() - o.x()) * (q.y() - o.y()) - (p.y() - o.y()) * (q.x() - o.x());
    };
    const double d1 = cross(s.a, s.b, t.a), d2 = cross(s.a, s.b, t.b);
    const double d3 = cross(t.a, t.b, s.a), d4 = cross(t.a, t.b, s.b);
    return ((d1 > 1e-9 && d2 < -1e-9) || (d1 < -1e-9 && d2 > 1e-9)) &&
           ((d3 > 1e-9 && d4 < -1e-9) || (d3 < -1e-9 && d4 > 1e-9));
}

// Every subpath closed, none crossing itself.
::testing::AssertionResult closedAndSimple(const QPainterPath &path) {
    // Curves are flattened into short straight pieces here, so the checks work on polygons.
    const QList<QPolygonF> polygons = path.toSubpathPolygons();
    // No outline at all counts as a failure; otherwise a lost path would pass with nothing to
    // check.
    if (polygons.isEmpty()) {
        return ::testing::AssertionFailure() << "no outline";
    }
    for (const QPolygonF &polygon : polygons) {
        // A closed polygon repeats its first point at the end, so the smallest one, a triangle,
        // has 4 points.
        if (polygon.size() < 4 || polygon.first() != polygon.last()) {
            return ::testing::AssertionFailure() << "an open subpath of " << polygon.size() << " points";
        }
        std::vector<Segment> segments;
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
            // Pieces without length are dropped, so that neighbours in the list are neighbours on
            // the outline.
            if (polygon[i] != polygon[i + 1]) {
                segments.push_back({polygon[i], polygon[i + 1]});
            }
        }
        for (size_t i = 0; i < segments.size(); ++i) {
            // Segment i + 1 shares a point with segment i and is skipped. Segments of different
            // subpaths are not compared with one another.
            for (size_t j = i + 2; j < segments.size(); ++j) {
                // The first and the last segment meet at the closing point, so they are neighbours
                // as well.
                if (i == 0 && j + 1 == segments.size()) {
                    continue;
                }
                if (crosses(segments[i], segments[j])) {
                    return ::testing::AssertionFailure()
                           << "self-intersection at " << segments[i].a.x() << "," << segments[i].a.y();
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(GlassGoo, DistanceAndSmoothMinimum) {
    const QRectF rect(0, 0, 100, 40);
    // Inside, the distance is negative: the centre is 20 from the nearest edge.
    EXPECT_NEAR(goo::roundedDistance(rect, {50, 20}, 10), -20, 1e-12);
    EXPECT_NEAR(goo::roundedDistance(rect, {110, 20}, 10), 10, 1e-12);
    // With radius 0, a point 3 right of and 4 below the corner is 5 away from it.
    EXPECT_NEAR(goo::roundedDistance(rect, {100 + 3, 40 + 4}, 0), 5, 1e-12);
    EXPECT_NEAR(goo::pillDistance(rect, {-10, 20}), 10, 1e-12);
    // Far apart (|a - b| >= k) the plain minimum; equal values lose k / 4.
    EXPECT_EQ(goo::smoothMin(1, 9, 4), 1);
    EXPECT_EQ(goo::smoothMin(9, 1, 4), 1);
    // Equal inputs of 3 with k = 8 give 3 - 8 / 4 = 1.
    EXPECT_NEAR(goo::smoothMin(3, 3, 8), 1, 1e-12);
    // Two pills on one centre line: midway the field is gap / 2 - k / 4.
    const QRectF a(0, 0, 60, 30), b(70, 0, 60, 30);
    const double k = 24;
    const double mid = goo::smoothMin(goo::pillDistance(a, {65, 15}), goo::pillDistance(b, {65, 15}), k);
    EXPECT_NEAR(mid, 10.0 / 2 - k / 4, 1e-12);
}

// The pills join where gap / 2 - k / 4 is negative. With k = 24 that means a gap below 12: 11
// gives -0.5, 13 gives 0.5.
TEST(GlassGoo, TwoPillsJoinOnlyWhileTheGapIsUnderHalfTheNeck) {
    const double k = 24;
    struct Case {
        double gap;
        bool neck;   // a neck path is computed
        bool joined; // the outline covers the middle of the gap
    };
    // From k / 2 a neck is still computed (slivers where the caps blend)
    // but does not join them.
    const Case cases[] = {{4, true, true},   {11, true, true},   {13, true, false},
                          {20, true, false}, {24, false, false}, {40, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gap);
        // The first pill ends at x = 70, so the middle of the gap is at 70 + gap / 2, on the
        // common centre line y = 55.
        const QRectF a(10, 40, 60, 30), b(70 + c.gap, 40, 60, 30);
        const QPainterPath neck = goo::neck(a, b, k);
        EXPECT_EQ(!neck.isEmpty(), c.neck);
        const QPainterPath outline = gooOutline({a, b}, {k});
        EXPECT_EQ(outline.contains(QPointF(70 + c.gap / 2, 55)), c.joined);
        EXPECT_TRUE(closedAndSimple(outline));
    }
    // No neck value, or cap centres out of order: two separate pills.
    const QRectF a(10, 40, 60, 30);
    EXPECT_TRUE(goo::neck(a, QRectF(74, 40, 60, 30), 0).isEmpty());
    // The left cap centre of the second pill is at 45, before the right cap centre of the first at
    // 55, so there is no span for a neck.
    EXPECT_TRUE(goo::neck(a, QRectF(30, 40, 60, 30), 24).isEmpty());
    EXPECT_FALSE(gooOutline({a, QRectF(74, 40, 60, 30)}, {0}).contains(QPointF(72, 55)));
}

TEST(GlassGoo, ANeckFollowsTheSlantedAxisBetweenCapCentres) {
    // Different heights give different cap radii, 15 and 20, and the centre lines are 25 apart.
    const QRectF a(10, 20, 60, 30), b(72, 40, 50, 40);
    const QPainterPath neck = goo::neck(a, b, 30);
    ASSERT_FALSE(neck.isEmpty());
    const QPainterPath outline = gooOutline({a, b}, {30});
    EXPECT_TRUE(closedAndSimple(outline));
    // Midway between the cap centres, on the line through their heights.
    const double ca = a.right() - 15, cb = b.left() + 20;
    const double x = (ca + cb) / 2;
    const double y = a.center().y() + (b.center().y() - a.center().y()) * 0.5;
    EXPECT_TRUE(outline.contains(QPointF(x, y)));
}

TEST(GlassGoo, PairDepthAndBridge) {
    const QRectF large(0, 0, 200, 160);
    const QRectF small(70, 60, 60, 40);
    // A depth of 0 or more means the small rect lies far enough inside the large one to leave its
    // outline alone. Being 10 from the left edge is too close.
    EXPECT_GE(gooPairDepth(large, small, 24, 28), 0);
    EXPECT_LT(gooPairDepth(large, QRectF(10, 60, 60, 40), 24, 28), 0);
    // The small rect deep inside: the large shape alone.
    const QPainterPath inside = gooPairOutline(large, small, false, 24, 28);
    // Equal bounds show that the contained rect adds nothing outside the card.
    EXPECT_EQ(inside.boundingRect(), superellipsePath(large, AppRadius::all(24)).boundingRect());
    // A pill far away: no bridge, the plain union.
    const QRectF far(400, 400, 60, 30);
    EXPECT_TRUE(goo::bridge(large, far, 64, 24, 28, 0.15).isEmpty());
    const QPainterPath apart = gooPairOutline(large, far, true, 24, 28);
    // The point lies between the two shapes and belongs to neither.
    EXPECT_FALSE(apart.contains(QPointF(300, 300)));
    EXPECT_TRUE(apart.contains(far.center()));
    // A pill just below the card: a bridge joins them.
    const QRectF anchor(60, 172, 80, 30);
    const QPainterPath bridge = goo::bridge(large, anchor, 128, 24, 28, 0.05);
    EXPECT_FALSE(bridge.isEmpty());
    const QPainterPath joined = gooPairOutline(large, anchor, false, 24, 28);
    EXPECT_TRUE(joined.contains(QPointF(100, 166)));
    EXPECT_TRUE(closedAndSimple(joined));
    EXPECT_TRUE(closedAndSimple(gooPairOutline(large, anchor, true, 24, 28)));
    // Asked again with the same inputs: from the cache.
    const int before = goo::cacheHits();
    EXPECT_EQ(gooPairOutline(large, anchor, false, 24, 28), joined);
    EXPECT_EQ(goo::cacheHits(), before + 1);
}

TEST(GlassGoo, OutlinesStayClosedAndSimpleOverATable) {
    struct Case {
        QList<QRectF> rects;
        QList<double> necks;
    };
    // A list of n rects comes with n - 1 necks; a single rect has none. The rows vary the heights,
    // the offsets and the number of pills.
    const Case cases[] = {
        {{QRectF(0, 0, 40, 40), QRectF(44, 0, 40, 40), QRectF(90, 0, 60, 40)}, {20, 20}},
        {{QRectF(0, 0, 80, 36), QRectF(82, 6, 36, 24)}, {30}},
        {{QRectF(0, 10, 50, 20), QRectF(52, 0, 40, 40)}, {12}},
        {{QRectF(0, 0, 100, 40)}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(closedAndSimple(gooOutline(c.rects, c.necks)));
    }
    const QRectF card(20, 20, 120, 80);
    // The pills lie 4 below the card, 4 to its right, just off its top left corner and fully
    // inside it.
    for (const QRectF &pill :
         {QRectF(50, 104, 60, 24), QRectF(144, 40, 30, 60), QRectF(0, 0, 30, 16), QRectF(40, 60, 40, 20)}) {
        for (bool coarse : {true, false}) {
            EXPECT_TRUE(closedAndSimple(gooPairOutline(card, pill, coarse, 20, 24))) << pill.x() << "," << pill.y();
        }
    }
}

TEST(GlassGoo, DouglasPeuckerAndOffChord) {
    const QList<QPointF> two{{0, 0}, {5, 5}};
    // Two points are already the shortest line and come back unchanged.
    EXPECT_EQ(goo::douglasPeucker(two, 0.1), two);
    const QList<QPointF> line{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    EXPECT_EQ(goo::douglasPeucker(line, 0.01), (QList<QPointF>{{0, 0}, {3, 3}}));
    const QList<QPointF> bent{{0, 0}, {1, 0.52}, {2, 1}, {3, 0}};
    // (1, 0.52) is about 0.018 off the line from (0, 0) to (2, 1), under the tolerance of 0.1, and
    // goes. (2, 1) is 1 off the base line and stays.
    EXPECT_EQ(goo::douglasPeucker(bent, 0.1), (QList<QPointF>{{0, 0}, {2, 1}, {3, 0}}));
    // A chord without length has no direction, so the distance to its point is taken: 3 and 4 give
    // 5.
    EXPECT_NEAR(goo::offChord({1, 1}, {1, 1}, {4, 5}), 5, 1e-12);
    // The distance has no sign, whichever side of the chord the point is on.
    EXPECT_NEAR(goo::offChord({0, 0}, {10, 0}, {3, -2}), 2, 1e-12);
}

TEST(GlassGoo, GoldenOutlines) {
    // Two pills at three distances (joined, apart within the neck, beyond
    // it) and a popup card joined to its anchor by a bridge.
    QImage image(320, 240, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int row = 0; row < 3; ++row) {
            // With k = 24 these gaps fall below 12, between 12 and 24, and beyond 24.
            const double gap = std::array<double, 3>{6, 16, 30}[size_t(row)];
            const double y = 10 + row * 40;
            painter.fillPath(gooOutline({QRectF(10, y, 60, 28), QRectF(70 + gap, y, 60, 28)}, {24}), QColor("#3050d0"));
        }
        painter.fillPath(gooPairOutline(QRectF(180, 20, 120, 110), QRectF(210, 140, 70, 28), false, 22, 28),
                         QColor("#d03030"));
        painter.fillPath(gooPairOutline(QRectF(40, 140, 110, 80), QRectF(150, 190, 30, 30), true, 22, 28),
                         QColor("#30a040"));
    }
    // A tolerance of 3 allows for small differences in antialiasing.
    EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("goo-outlines"), 3));
}

// ---- Panes over a known backdrop -------------------------------------------------

namespace {

// Colour blocks and a dark stripe per column, under a grid of panes.
const QByteArray kPresetBackdrop = R"(
    Item {
        anchors.fill: parent
        Rectangle { width: 320; height: 120; color: "#d03030" }
        Rectangle { y: 120; width: 320; height: 120; color: "#3050d0" }
        Rectangle { x: 160; width: 160; height: 240; color: "#f0d020"; opacity: 0.8 }
        Repeater {
            model: 4
            Rectangle { x: 36 + index * 80; width: 8; height: 240; color: "#202020" }
        }
    }
)";

// Follows visual children, which include the items a Repeater creates. The first item with the
// name ends the search, and the result is null if that item is not a pane.
LiquidGlass *paneNamed(QQuickItem *item, const QString &name) {
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name) {
            return qobject_cast<LiquidGlass *>(child);
        }
        if (LiquidGlass *found = paneNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

TEST(GlassLook, EachPresetOverAKnownBackdrop) {
    test::ViewHarness harness(QSize(320, 240));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 320; height: 240
)" + kPresetBackdrop + R"(
    Repeater {
        model: [LiquidGlassStyles.regular, LiquidGlassStyles.menu, LiquidGlassStyles.alert, LiquidGlassStyles.pill,
                LiquidGlassStyles.lens, LiquidGlassStyles.lensContent,
                LiquidGlassStyles.frost("#ccf0f0f0", LiquidGlassQuality.Ultra),
                LiquidGlassStyles.tinted("#2060e0")]
        LiquidGlass {
            objectName: "pane" + index
            x: 8 + (index % 4) * 80; y: 30 + Math.floor(index / 4) * 120
            width: 64; height: 60; radius: 18
            style: modelData
        }
    }
}
)");
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph: panes draw frost";
    }
    std::vector<LiquidGlass *> panes;
    for (int i = 0; i < 8; ++i) {
        panes.push_back(paneNamed(root, QStringLiteral("pane%1").arg(i)));
        ASSERT_TRUE(panes.back());
    }
    // Two presets are checked by index to confirm that the model's order reached the panes: 2 is
    // the alert and 3 is the pill.
    EXPECT_EQ(panes[2]->style().blur, 16);
    EXPECT_EQ(panes[3]->style().frostMix, 0.72);
    // The result is kept and asserted after the loop, so a timeout first lists the panes that were
    // not served.
    const bool all = harness.waitFor(
        [&] { return std::all_of(panes.begin(), panes.end(), [](LiquidGlass *p) { return p->served(); }); });
    for (LiquidGlass *p : panes) {
        EXPECT_TRUE(p->served()) << p->objectName().toStdString();
    }
    ASSERT_TRUE(all);
    const QImage image = harness.grab();
    EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("glass-presets"), test::kGlassTolerance));
}

TEST(GlassLook, ARimIsLitTopAndBottomAndFadesAtTheSideMiddles) {
    test::ViewHarness harness(QSize(240, 120));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 240; height: 120
    Rectangle { anchors.fill: parent; color: "#606060" }
    LiquidGlass {
        objectName: "plain"
        x: 10; y: 20; width: 100; height: 80; radius: 20
        tint: "transparent"; blur: 0; refraction: 0; saturation: 1; highlight: 0; edgeShade: 0
    }
    LiquidGlass {
        objectName: "rimmed"
        x: 130; y: 20; width: 100; height: 80; radius: 20
        tint: "transparent"; blur: 0; refraction: 0; saturation: 1; highlight: 0; edgeShade: 0
        rim.end: 0.35; rim.corner: 0.22; rim.middle: 0.12; rim.shine: 0.6
    }
}
)");
    ASSERT_TRUE(root);
    auto *rimmed = root->findChild<LiquidGlass *>("rimmed");
    ASSERT_TRUE(rimmed->rim().has_value());
    // Slot 8 is the light of the first turn, which is full there, multiplied by the shine of 0.6.
    EXPECT_NEAR((*rimmed->rim())[8], 0.6, 1e-12);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph: panes draw frost";
    }
    auto *plain = root->findChild<LiquidGlass *>("plain");
    ASSERT_TRUE(harness.waitFor([&] { return plain->served() && rimmed->served(); }));
    const QImage image = harness.grab();
    const auto lightness = [&](int x, int y) { return image.pixelColor(x, y).lightness(); };
    // The reference is read through the plain pane, so whatever a pane does to the backdrop
    // applies to both sides of the comparison.
    const int grey = lightness(60, 60);
    // Half a pixel inside the top and bottom edges at the centre: lit.
    EXPECT_GT(lightness(180, 20), grey + 60);
    EXPECT_GT(lightness(180, 99), grey + 60);
    EXPECT_LE(lightness(60, 20), grey + 3); // the plain pane is not
    // At the middle of the sides: nothing.
    EXPECT_LE(std::abs(lightness(130, 60) - grey), 3);
    EXPECT_LE(std::abs(lightness(229, 60) - grey), 3);
    // Deeper than the deepest band: nothing either.
    EXPECT_LE(std::abs(lightness(180, 27) - grey), 3);
    // The hairline: darker just outside the top edge, near the corners more.
    EXPECT_LT(lightness(180, 19), grey);
    EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("glass-rim"), test::kGlassTolerance));
}

TEST(GlassLook, ShadowsLieOutsideThePaneOnly) {
    test::ViewHarness harness(QSize(240, 140));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 240; height: 140
    Rectangle { anchors.fill: parent; color: "#e0e0e0" }
    LiquidGlass {
        objectName: "plain"
        x: 10; y: 20; width: 100; height: 70; radius: 20
        tint: "#30ffffff"; blur: 2; refraction: 0; saturation: 1; highlight: 0
    }
    LiquidGlass {
        objectName: "shadowed"
        x: 130; y: 20; width: 100; height: 70; radius: 20
        tint: "#30ffffff"; blur: 2; refraction: 0; saturation: 1; highlight: 0
    }
}
)");
    ASSERT_TRUE(root);
    auto *shadowed = root->findChild<LiquidGlass *>("shadowed");
    // One soft shadow moved down and one hard shadow 3 pixels wider than the pane: a blurred and
    // an unblurred case together.
    BoxShadow below;
    below.color = QColor(0, 0, 0, 120);
    below.offset = {0, 10};
    below.blurRadius = 16;
    BoxShadow hard;
    hard.color = QColor(0, 0, 0, 40);
    hard.spreadRadius = 3;
    shadowed->setShadows({below, hard});
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph: panes draw frost";
    }
    auto *plain = root->findChild<LiquidGlass *>("plain");
    ASSERT_TRUE(harness.waitFor([&] { return plain->served() && shadowed->served(); }));
    const QImage image = harness.grab();
    // Inside: the same as the pane without shadows.
    for (const QPoint p : {QPoint(60, 55), QPoint(60, 80), QPoint(30, 40)}) {
        EXPECT_TRUE(test::nearColour(image.pixelColor(p + QPoint(120, 0)), image.pixelColor(p), test::kGlassTolerance));
    }
    // Below it: the shadow, offset downward.
    EXPECT_LT(image.pixelColor(180, 100).lightness(), image.pixelColor(60, 100).lightness() - 10);
    EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("glass-shadows"), test::kGlassTolerance));
}

// ---- The press glow ---------------------------------------------------------------

TEST(GlassGlow, APressGlowsWhereThePointerWentAndWidensAsItFades) {
    test::ViewHarness harness(QSize(200, 120));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 200; height: 120
    Rectangle { anchors.fill: parent; color: "#506070" }
    LiquidGlass {
        objectName: "pane"
        x: 20; y: 20; width: 160; height: 80; radius: 24
        tint: "transparent"; blur: 0; refraction: 0; saturation: 1; highlight: 0
        pressed: area.pressed
        MouseArea { id: area; x: 20; y: 10; width: 100; height: 60 }
    }
}
)");
    ASSERT_TRUE(root);
    auto *pane = paneNamed(root, "pane");
    ASSERT_TRUE(pane);
    double now = 10;
    AnimationClock *clock = AnimationClock::of(harness.window());
    // The clock reads `now` by reference, so the test moves time by assigning to it and the
    // animation does not depend on the speed of the machine.
    clock->setTimeSourceForTesting([&now] { return now; });
    const auto at = [&](double seconds) {
        now = seconds;
        const int frames = clock->frameCount();
        // Waits for two more frames. The first may have begun before the time was changed; the
        // second has certainly seen it.
        harness.waitFor([&] { return clock->frameCount() > frames + 1; });
    };
    // Without a press: no glow, centred.
    EXPECT_EQ(pane->currentGlow().strength, 0);
    EXPECT_EQ(pane->currentGlow().center, QPointF(80, 40));
    QTest::mousePress(harness.window(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    ASSERT_TRUE(pane->pressed());
    // The press is kept in the pane's coordinates: (50, 40) in the window less the pane's (20,
    // 20).
    EXPECT_EQ(pane->pressPosition(), QPointF(30, 20));
    // The first frame after the press fixes the start of the animation, so a frame at 10 has to
    // come before one at 10.06.
    at(10);
    at(10.06); // half of 120 ms, eased out
    // Easing out covers more than half of the way in the first half of the time.
    EXPECT_GT(pane->press(), 0.5);
    EXPECT_LT(pane->press(), 1);
    at(10.2);
    EXPECT_EQ(pane->press(), 1);
    LiquidGlassGlow held = pane->currentGlow();
    EXPECT_EQ(held.center, QPointF(30, 20));
    EXPECT_NEAR(held.radius, 80 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(held.strength, 0.16, 1e-12);
    if (!harness.softwareRendering()) {
        ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
        ASSERT_TRUE(pane->layer());
        // The next capture carries the glow to the pane's layer.
        // The next capture carries the glow to the pane's layer.
        ASSERT_TRUE(harness.waitFor([&] { return pane->layer()->frame().glow == pane->currentGlow(); }));
        const std::vector<float> u = pane->layer()->uniforms();
        // The uniforms have two layouts, and a flat pane uses the shorter one. The glow's centre
        // sits at index 31 there and at 95 otherwise, x before y.
        const size_t look = pane->layer()->frame().flat ? 20 : 29;
        const size_t centre = pane->layer()->frame().flat ? look + 11 : look + 66;
        EXPECT_EQ(u[centre], 30);
        EXPECT_EQ(u[centre + 1], 20);
        const QImage image = harness.grab();
        // Brighter where the pointer went down than far from it.
        EXPECT_GT(image.pixelColor(50, 40).lightness(), image.pixelColor(170, 90).lightness() + 8);
        EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("glass-press-glow"), test::kGlassTolerance));
    }
    now = 11; // the release starts at the next frame's time
    QTest::mouseRelease(harness.window(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    ASSERT_FALSE(pane->pressed());
    at(11);
    // Eased out as well, so less than half of the press is left at half time.
    at(11.18); // half of 360 ms
    const LiquidGlassGlow fading = pane->currentGlow();
    EXPECT_GT(pane->press(), 0);
    EXPECT_LT(pane->press(), 0.5);
    EXPECT_EQ(fading.center, QPointF(30, 20)); // stays where the finger was
    // The radius grows from its own size to four times that as the press goes to 0: at a press of
    // 0.25 it is 1 + 3 x 0.75 = 3.25 times as large.
    EXPECT_NEAR(fading.radius, 80 / std::sqrt(2.0) * (1 + 3 * (1 - pane->press())), 1e-9);
    at(11.5);
    EXPECT_EQ(pane->press(), 0);
    // The position is forgotten once the glow has gone, so the next press without a pointer does
    // not reuse it.
    EXPECT_FALSE(pane->pressPosition().has_value());
    // A press without a pointer (from the keyboard) glows from the centre.
    now = 12;
    pane->setPressed(true);
    at(12);
    at(12.2);
    EXPECT_EQ(pane->currentGlow().center, QPointF(80, 40));
    // An owner's glow replaces the press glow.
    LiquidGlassGlow own;
    own.center = {5, 5};
    own.radius = 10;
    own.strength = 0.3;
    own.bias = 0.7;
    // The press is still held here, so this shows which of the two wins.
    pane->setGlow(own);
    EXPECT_EQ(pane->currentGlow(), own);
    // After the reset the held press shows again, from the centre as before.
    pane->resetGlow();
    EXPECT_EQ(pane->currentGlow().center, QPointF(80, 40));
}

// ---- The pane handle --------------------------------------------------------------

TEST(GlassPaneHandle, AnOwnerPaintsItsPaneAndClearsIt) {
    test::ViewHarness harness(QSize(200, 120));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 200; height: 120
    Rectangle { anchors.fill: parent; color: "#d03030" }
    Item { objectName: "card"; x: 20; y: 10; width: 160; height: 100
        Rectangle { objectName: "label"; x: 10; y: 10; width: 20; height: 10; color: "white" } }
}
)");
    ASSERT_TRUE(root);
    QQuickItem *card = root->findChild<QQuickItem *>("card");
    ASSERT_TRUE(card);
    LiquidGlassPane handle(card);
    // Creating the handle makes no pane yet; the first paint with a real area does.
    EXPECT_FALSE(handle.pane());
    // An empty rect paints nothing and holds no pane.
    handle.paint(QRectF(0, 0, 0, 50), LiquidGlassCorners::circular(20), LiquidGlassStyle());
    EXPECT_FALSE(handle.pane());
    LiquidGlassPaneOptions options;
    options.rim = LiquidGlassRim::menu(false);
    handle.paint(QRectF(0, 0, 160, 100), LiquidGlassCorners::circular(20), LiquidGlassStyle::menu(schemeOf(false)),
                 options);
    LiquidGlass *pane = handle.pane();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->parentItem(), card);
    // A negative z puts the pane below the card's other children, so the label stays on top of the
    // glass.
    EXPECT_LT(pane->z(), 0);
    EXPECT_EQ(pane->radius(), 20);
    EXPECT_EQ(pane->style().blur, 12);
    EXPECT_TRUE(pane->rim().has_value());
    // Painted again: the same pane, moved; an outline, then goo.
    handle.paint(QRectF(10, 5, 140, 90), LiquidGlassCorners::circular(20), LiquidGlassStyle::menu(schemeOf(false)));
    EXPECT_EQ(handle.pane(), pane);
    EXPECT_EQ(pane->position(), QPointF(10, 5));
    EXPECT_FALSE(pane->rim().has_value());
    QPainterPath outline;
    outline.addEllipse(QRectF(0, 0, 140, 90));
    handle.paint(QRectF(10, 5, 140, 90), LiquidGlassOutline{outline}, LiquidGlassStyle());
    // The kind follows the type of the shape passed in: 0 for corners, 1 for an outline and 2 for
    // goo.
    EXPECT_EQ(pane->shapeKind(), 1);
    LiquidGlassGoo goo;
    // The gap is 4, under half of the neck of 16, so the two rects form one joined shape.
    goo.rects = {QRectF(0, 20, 60, 40), QRectF(64, 20, 60, 40)};
    goo.necks = {16};
    // The path is built from the same rects and necks that go along with it, so the two
    // descriptions agree.
    goo.path = gooOutline(goo.rects, goo.necks);
    handle.paint(QRectF(10, 5, 140, 90), goo, LiquidGlassStyle());
    EXPECT_EQ(pane->shapeKind(), 2);
    // Going back to corners must replace the goo shape on the same pane.
    handle.paint(QRectF(10, 5, 140, 90), LiquidGlassCorners::circular(16), LiquidGlassStyle());
    EXPECT_EQ(pane->shapeKind(), 0);
    if (!harness.softwareRendering()) {
        EXPECT_TRUE(harness.waitFor([&] { return pane->served(); }));
    }
    handle.clear();
    EXPECT_FALSE(handle.pane());
    // The handle lets go at once, while the pane's removal from the card is waited for. The label
    // is the child that stays.
    EXPECT_TRUE(harness.waitFor([&] { return card->childItems().size() == 1; }));
}

TEST(GlassStyle, ThePresetsFollowTheThemeAndAreComputedOncePerScheme) {
    Theme theme(nullptr);
    // The theme is installed first, because the styles take their first scheme from it when they
    // are constructed.
    Theme::install(&theme);
    theme.setSystemDark(false);
    LiquidGlassStyles styles;
    EXPECT_EQ(styles.computations(), 1);
    EXPECT_EQ(styles.regular(), LiquidGlassStyle::regular(theme.scheme()));
    EXPECT_EQ(styles.menuShadows(), menuShadows(theme.scheme()));
    theme.setSystemDark(true);
    ASSERT_TRUE(theme.dark());
    // No event loop runs in between, so the styles are computed anew as part of the change itself.
    EXPECT_EQ(styles.computations(), 2);
    EXPECT_EQ(styles.regular(), LiquidGlassStyle::regular(theme.scheme()));
    EXPECT_EQ(styles.regular().toneShift, -0.4);
    EXPECT_EQ(styles.tinted(Qt::red), LiquidGlassStyle::tinted(theme.scheme(), Qt::red));
    // A change that leaves the scheme as it is computes nothing.
    theme.setSystemTextScale(1.2);
    EXPECT_EQ(styles.computations(), 2);
    // The theme is a local object; taking it out of the shared place keeps later code from
    // reaching it after it is destroyed.
    Theme::install(nullptr);
}
