// The glass scope, the host's capture (served panes, passes, frost when not
// served) and golden pictures of panes over a known backdrop.
#include "tests/glass/glass_pixels.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/glass/liquid_glass.h"
#include "veltrin/ui/superellipse.h"

#include <QDebug>
#include <QPainterPath>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::glass;

namespace {

// A backdrop of four known colour blocks with a pane over its middle.
QByteArray paneScene(const QByteArray &hostActive, const QByteArray &paneProps) {
    return R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 160; height: 120
    active: )" +
           hostActive + R"(
    Item {
        anchors.fill: parent
        Rectangle { objectName: "red"; x: 0; y: 0; width: 80; height: 60; color: "#d03030" }
        Rectangle { x: 80; y: 0; width: 80; height: 60; color: "#30a040" }
        Rectangle { x: 0; y: 60; width: 80; height: 60; color: "#3050d0" }
        Rectangle { x: 80; y: 60; width: 80; height: 60; color: "#f0d020" }
        Rectangle { x: 70; width: 20; height: 120; color: "#202020" }
    }
    LiquidGlass {
        objectName: "pane"
        x: 20; y: 20; width: 120; height: 80; radius: 20
        )" +
           paneProps + R"(
        Rectangle { objectName: "child"; x: 4; y: 60; width: 12; height: 12; color: "white" }
    }
}
)";
}

} // namespace

TEST(GlassScope, ReadsTheNearestScopeOrTheDefaults) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
Item {
    property bool bareOf: LiquidGlassScope.of
    property bool bareDock: LiquidGlassScope.dockOf
    property int bareQuality: LiquidGlassScope.qualityOf
    Item {
        LiquidGlassScope.enabled: true
        LiquidGlassScope.quality: LiquidGlassQuality.Standard
        Item { objectName: "standard"
            property bool of: LiquidGlassScope.of
            property bool dock: LiquidGlassScope.dockOf
            property int quality: LiquidGlassScope.qualityOf }
    }
    Item {
        LiquidGlassScope.enabled: false
        LiquidGlassScope.quality: LiquidGlassQuality.Ultra
        Item { objectName: "off"
            property bool of: LiquidGlassScope.of
            property bool dock: LiquidGlassScope.dockOf }
    }
    Item {
        LiquidGlassScope.enabled: true
        LiquidGlassScope.quality: LiquidGlassQuality.Ultra
        Item { objectName: "ultra"; property bool of: LiquidGlassScope.of }
    }
}
)");
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->property("bareOf").toBool());
    EXPECT_FALSE(root->property("bareDock").toBool());
    EXPECT_EQ(root->property("bareQuality").toInt(), int(LiquidGlassQuality::Ultra));
    auto *standard = root->findChild<QQuickItem *>("standard");
    EXPECT_FALSE(standard->property("of").toBool());
    EXPECT_TRUE(standard->property("dock").toBool());
    EXPECT_EQ(standard->property("quality").toInt(), int(LiquidGlassQuality::Standard));
    auto *off = root->findChild<QQuickItem *>("off");
    EXPECT_FALSE(off->property("of").toBool());
    EXPECT_FALSE(off->property("dock").toBool());
    EXPECT_TRUE(root->findChild<QQuickItem *>("ultra")->property("of").toBool());
    EXPECT_EQ(qualityText(LiquidGlassQuality::Standard), "LiquidGlassQuality.standard");
}

TEST(GlassOptics, MatrixRows) {
    const auto identity = opticsMatrix(1, 1);
    for (int i = 0; i < 20; ++i) {
        EXPECT_NEAR(identity[size_t(i)], (i % 6 == 0) ? 1.0 : 0.0, 1e-12) << i;
    }
    const auto saturated = opticsMatrix(2.08, 1);
    EXPECT_NEAR(saturated[0], 1.850392, 1e-6);
    EXPECT_NEAR(saturated[1], -0.772416, 1e-6);
    EXPECT_NEAR(saturated[2], -0.077976, 1e-6);
}

namespace {

// Expected colour of a glass pane over an even backdrop colour, far from
// its edges: saturation and brightness through the colour matrix, then the
// tint over it.
QColor expectedGlass(QColor backdrop, QColor tint, double saturation, double brightness) {
    const auto m = opticsMatrix(saturation, brightness);
    const double in[3] = {backdrop.redF(), backdrop.greenF(), backdrop.blueF()};
    double out[3];
    for (int row = 0; row < 3; ++row) {
        out[row] = m[size_t(row * 5)] * in[0] + m[size_t(row * 5 + 1)] * in[1] + m[size_t(row * 5 + 2)] * in[2];
    }
    const double a = tint.alphaF();
    const auto channel = [&](double t, double c) { return std::clamp(t * a + c * (1 - a), 0.0, 1.0); };
    return QColor::fromRgbF(float(channel(tint.redF(), out[0])), float(channel(tint.greenF(), out[1])),
                            float(channel(tint.blueF(), out[2])));
}

// The largest channel difference of two pictures of one size.
int largestDifference(const QImage &a, const QImage &b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size()) {
        return 256;
    }
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace

TEST(GlassHost, ShadesAServedPaneWithRefractionBlurAndTint) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(paneScene("true", "tint: \"#40ffffff\"; blur: 4; refraction: 40; bevel: 14"));
    ASSERT_TRUE(root);
    auto *pane = root->findChild<LiquidGlass *>("pane");
    ASSERT_TRUE(pane);
    if (harness.softwareRendering()) {
        EXPECT_TRUE(harness.waitFor([&] { return !pane->served(); }));
        GTEST_SKIP() << "software scene graph: panes draw frost";
    }
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    EXPECT_EQ(qobject_cast<LiquidGlassHost *>(root)->passCount(), 1);
    // Blur of two capture texels and room for an interior: the edge band
    // (bevel 14 + 1 + one device pixel) goes through the full program, the
    // rest through the flat one; the picture shows no seam.
    ASSERT_TRUE(pane->layer());
    EXPECT_DOUBLE_EQ(pane->layer()->frame().band, 16.0);
    const QImage image = harness.grab();
    // Deep inside the red block: no refraction (past the bevel), the blur
    // sees only red, so the colour is the tint over the saturated red.
    EXPECT_TRUE(test::nearColour(image.pixelColor(35, 40),
                                 expectedGlass(QColor("#d03030"), QColor("#40ffffff"), 1.5, 1.0),
                                 test::kGlassTolerance));
    EXPECT_TRUE(test::nearColour(image.pixelColor(125, 85),
                                 expectedGlass(QColor("#f0d020"), QColor("#40ffffff"), 1.5, 1.0),
                                 test::kGlassTolerance));
    // The dark stripe is blurred into its neighbours: at its middle the
    // pane is lighter than the stripe, beside it darker than the blocks.
    EXPECT_GT(image.pixelColor(80, 40).lightness(), QColor("#202020").lightness() + 20);
    // The child stands above the glass, unchanged.
    EXPECT_EQ(image.pixelColor(30, 86), QColor(Qt::white));
    EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("glass-pane"), test::kGlassTolerance));
}

TEST(GlassHost, RefractionPullsLinesNearTheEdgesInwardByItsStrength) {
    // Black lines 2 px wide run parallel to each edge of the pane, 8..10 px
    // inside it and 8..10 px outside it, on white. Across the bevel (14)
    // the backdrop is pulled inward by 40 x 0.25 x (1 - depth / 14)^2: 5.5 px
    // in, a pixel shows the backdrop 9.2 px in, on the inner line. Without
    // refraction it would show white, pulled outward (the sign turned) the
    // white between the pane's edge and the outer line, and with half or
    // twice the strength the white beside the inner line.
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 160; height: 120
    Rectangle { anchors.fill: parent; color: "white" }
    Repeater {
        model: [10, 28, 130, 148]
        Rectangle { x: modelData; width: 2; height: 120; color: "black" }
    }
    Repeater {
        model: [10, 28, 90, 108]
        Rectangle { y: modelData; width: 160; height: 2; color: "black" }
    }
    LiquidGlass {
        objectName: "pane"
        x: 20; y: 20; width: 120; height: 80; radius: 10
        tint: "transparent"; blur: 0; refraction: 40; bevel: 14
        saturation: 1; highlight: 0; edgeShade: 0
    }
}
)");
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph: panes draw frost";
    }
    auto *pane = root->findChild<LiquidGlass *>("pane");
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    const QImage image = harness.grab();
    struct Probe {
        const char *edge;
        QPoint dark;  // 5.5 px inside the edge: shows the inner line
        QPoint white; // 12.5 px inside: nearly no pull, beside the line
    };
    const Probe probes[] = {
        {"left", {25, 60}, {32, 60}},
        {"right", {134, 60}, {127, 60}},
        {"top", {80, 25}, {80, 32}},
        {"bottom", {80, 94}, {80, 87}},
    };
    for (const Probe &probe : probes) {
        SCOPED_TRACE(probe.edge);
        EXPECT_LT(image.pixelColor(probe.dark).lightness(), 60);
        EXPECT_GT(image.pixelColor(probe.white).lightness(), 200);
    }
    EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("glass-refraction"), test::kGlassTolerance));
}

TEST(GlassHost, APaneThatIsNotServedFallsBackToFrost) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(paneScene("false", "tint: \"#40ffffff\"; blur: 4; highlight: 0.6; edgeShade: 0.5"));
    ASSERT_TRUE(root);
    auto *pane = root->findChild<LiquidGlass *>("pane");
    ASSERT_TRUE(harness.waitFor([&] { return pane->isVisible(); }));
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "no pictures offscreen";
    }
    const QImage image = harness.grab();
    EXPECT_FALSE(pane->served());
    // Frost without a capture: the tint raised by 0.2 over the backdrop,
    // unblurred (the stripe stays sharp).
    QColor tint("#40ffffff");
    tint.setAlphaF(tint.alphaF() + 0.2F);
    EXPECT_TRUE(test::nearColour(image.pixelColor(35, 40), expectedGlass(QColor("#d03030"), tint, 1, 1),
                                 test::kGlassTolerance));
    EXPECT_TRUE(test::nearColour(image.pixelColor(80, 40), expectedGlass(QColor("#202020"), tint, 1, 1),
                                 test::kGlassTolerance));
    EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("glass-frost"), test::kGlassTolerance));
}

TEST(GlassHost, TogglingGlassOffPaintsTheChildUnchanged) {
    QImage plain;
    {
        test::ViewHarness harness;
        QByteArray scene = paneScene("false", "tint: \"#40ffffff\"");
        scene.replace("LiquidGlassHost {", "Item {");
        scene.replace("active: false", "");
        ASSERT_TRUE(harness.load(scene));
        if (harness.softwareRendering()) {
            GTEST_SKIP() << "no pictures offscreen";
        }
        plain = harness.grab();
    }
    test::ViewHarness harness;
    QQuickItem *root = harness.load(paneScene("true", "tint: \"#40ffffff\""));
    ASSERT_TRUE(root);
    auto *host = qobject_cast<LiquidGlassHost *>(root);
    auto *pane = root->findChild<LiquidGlass *>("pane");
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    EXPECT_GT(largestDifference(harness.grab(), plain), 10);
    host->setActive(false);
    EXPECT_FALSE(pane->served());
    EXPECT_EQ(largestDifference(harness.grab(), plain), 0);
    // On again: a fresh capture serves the pane.
    host->setActive(true);
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
}

TEST(GlassHost, PanesThatSeeEachOtherAreCapturedInLaterPasses) {
    struct Case {
        const char *name;
        QByteArray second; // the second pane's position and group
        int passes;
    };
    const Case cases[] = {
        {"overlapping", "x: 60; y: 40", 2},
        {"far apart", "x: 120; y: 90; refraction: 0", 1},
        {"one group", "x: 60; y: 40; group: shared", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ViewHarness harness(QSize(200, 140));
        QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 200; height: 140
    property QtObject shared: QtObject {}
    Rectangle { width: 200; height: 140; color: "#3050d0" }
    LiquidGlass { objectName: "first"; x: 10; y: 10; width: 60; height: 40; blur: 2; refraction: 0; group: shared }
    LiquidGlass { objectName: "second"; width: 60; height: 40; blur: 2; )" +
                                        c.second + R"( }
}
)");
        ASSERT_TRUE(root);
        if (harness.softwareRendering()) {
            GTEST_SKIP() << "no glass programs offscreen";
        }
        auto *host = qobject_cast<LiquidGlassHost *>(root);
        auto *second = root->findChild<LiquidGlass *>("second");
        ASSERT_TRUE(harness.waitFor([&] { return second->served(); }));
        EXPECT_EQ(host->passCount(), c.passes);
        if (c.passes == 2) {
            // The later pane shows the earlier one's glass: a live frame.
            const QImage image = harness.grab();
            EXPECT_FALSE(image.isNull());
        }
    }
}

TEST(GlassHost, APaneOutsideTheHostIsRefusedAndDrawsNothing) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 160; height: 120
    LiquidGlass { objectName: "gone"; x: 400; y: 10; width: 60; height: 40 }
    LiquidGlass { objectName: "here"; x: 10; y: 10; width: 60; height: 40 }
}
)");
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "no glass programs offscreen";
    }
    auto *here = root->findChild<LiquidGlass *>("here");
    auto *gone = root->findChild<LiquidGlass *>("gone");
    ASSERT_TRUE(harness.waitFor([&] { return here->served(); }));
    EXPECT_FALSE(gone->served());
    EXPECT_EQ(gone->stamp(), captureStamp());
    EXPECT_EQ(gone->layer(), nullptr);
}

TEST(GlassUniforms, FollowTheProgramsLayouts) {
    PaneLayer layer(nullptr);
    PaneLayer::Frame frame;
    frame.size = QSizeF(300, 100);
    frame.radius = 24;
    frame.style.tint = QColor::fromRgbF(0.2F, 0.4F, 0.6F, 0.5F);
    frame.style.refraction = 60;
    frame.style.edgeShade = 0.25;
    for (size_t i = 0; i < frame.hostBlock.size(); ++i) {
        frame.hostBlock[i] = float(i) + 100;
    }
    layer.setFrame(frame);
    const std::vector<float> full = layer.uniforms();
    ASSERT_EQ(full.size(), 281U);
    EXPECT_EQ(full[4], 1); // mapping scale: drawn in place
    EXPECT_EQ(full[6], 100);
    EXPECT_EQ(full[28], 122); // host block 22
    EXPECT_EQ(full[29], 300);
    EXPECT_EQ(full[30], 100);
    EXPECT_EQ(full[33], 24);                // top-left x radius
    EXPECT_EQ(full[29 + 56], 60);           // refraction
    EXPECT_NEAR(full[29 + 62], 0.5, 1e-4);  // tint alpha
    EXPECT_NEAR(full[29 + 78], 0.25, 1e-6); // edge shade far falls back to edge shade
    EXPECT_EQ(full[29 + 79], 0);            // rounded rectangle
    EXPECT_EQ(full[109], 0);                // no outline profile
    const auto curves = liquidGlassCornerCurves(frame.size, AppRadius::all(24));
    EXPECT_NEAR(full[37], curves[0], 1e-5);

    // A goo pane: shape kind, profile and goo block in their places.
    frame.shapeKind = 2;
    frame.profile.fill(7);
    frame.goo[0] = 150;
    frame.goo[67] = 3;
    layer.setFrame(frame);
    const std::vector<float> goo = layer.uniforms();
    ASSERT_EQ(goo.size(), 281U);
    EXPECT_EQ(goo[29 + 79], 2);
    EXPECT_EQ(goo[109], 7);
    EXPECT_EQ(goo[172], 7);
    EXPECT_EQ(goo[173], 0); // no rim
    std::array<double, 40> rim{};
    rim[0] = 5;
    rim[39] = 9;
    frame.rim = rim;
    layer.setFrame(frame);
    const std::vector<float> rimmed = layer.uniforms();
    ASSERT_EQ(rimmed.size(), 281U);
    EXPECT_EQ(rimmed[173], 5);
    EXPECT_EQ(rimmed[212], 9);
    EXPECT_EQ(rimmed[213], 150);
    frame.rim.reset();
    EXPECT_EQ(goo[213], 150);
    EXPECT_EQ(goo[280], 3);
    frame.shapeKind = 0;
    frame.profile = {};
    frame.goo = {};

    frame.flat = true;
    layer.setFrame(frame);
    const std::vector<float> flat = layer.uniforms();
    ASSERT_EQ(flat.size(), 37U);
    EXPECT_EQ(flat[15], 109);         // host value 9 (sigma)
    EXPECT_EQ(flat[16], 119);         // veil red
    EXPECT_EQ(flat[20], 300);         // width
    EXPECT_NEAR(flat[30], 0.5, 1e-4); // tint alpha
    EXPECT_EQ(flat[33], 0);           // glow strength

    // Standard quality keeps the look but drops the costly terms.
    LiquidGlassStyle rich;
    rich.dispersion = 3;
    rich.frostMix = 0.5;
    rich.frostBlur = 12;
    rich.toneShift = 0.2;
    rich.sheen = 0.4;
    rich.edgeBlur = 1.5;
    rich.magnify = 0.1;
    const LiquidGlassStyle simple = rich.simplified();
    EXPECT_EQ(simple.dispersion, 0);
    EXPECT_EQ(simple.frostMix, 0);
    EXPECT_EQ(simple.frostBlur, 0);
    EXPECT_EQ(simple.toneShift, 0);
    // A frost mix is captured once, with its frost blur as the only blur.
    EXPECT_EQ(simple.blur, 12);
    // Everything else stays.
    EXPECT_EQ(simple.refraction, rich.refraction);
    EXPECT_EQ(simple.sheen, rich.sheen);
    EXPECT_EQ(simple.edgeBlur, rich.edgeBlur);
    EXPECT_EQ(simple.magnify, rich.magnify);
    // Dispersion alone keeps the blur; a style without any of the three is
    // kept whole.
    LiquidGlassStyle dispersed;
    dispersed.dispersion = 2;
    dispersed.frostBlur = 9;
    EXPECT_EQ(dispersed.simplified().blur, dispersed.blur);
    EXPECT_EQ(dispersed.simplified().frostBlur, 0);
    LiquidGlassStyle plain;
    plain.frostBlur = 9;
    plain.sheen = 0.3;
    EXPECT_EQ(plain.simplified(), plain);
}

TEST(GlassHost, APaneLayerFollowsItsMovingPane) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(paneScene("true", "blur: 2"));
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "no glass programs offscreen";
    }
    auto *pane = root->findChild<LiquidGlass *>("pane");
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    pane->setPosition(QPointF(31, 7));
    ASSERT_TRUE(harness.waitFor([&] { return pane->layer() && pane->layer()->position() == QPointF(31, 7); }));
    EXPECT_TRUE(pane->served());
    // The child moved with it, above the glass.
    EXPECT_EQ(harness.grab().pixelColor(31 + 10, 7 + 66), QColor(Qt::white));
}

TEST(GlassHost, WithoutProgramsAServedPaneDrawsFrostOverItsCapture) {
    struct Refusal {
        Refusal() { LiquidGlassHost::setProgramsRefused(true); }
        ~Refusal() { LiquidGlassHost::setProgramsRefused(false); }
    } refusal;
    test::ViewHarness harness;
    QQuickItem *root =
        harness.load(paneScene("true", "tint: \"#40ffffff\"; blur: 4; saturation: 1; highlight: 0.6; edgeShade: 0.5"));
    ASSERT_TRUE(root);
    auto *pane = root->findChild<LiquidGlass *>("pane");
    if (harness.softwareRendering()) {
        EXPECT_TRUE(harness.waitFor([&] { return !pane->served(); }));
        GTEST_SKIP() << "software scene graph: no capture, panes draw frost";
    }
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    const QImage image = harness.grab();
    // Over a capture the tint keeps its own alpha (not raised by 0.2).
    EXPECT_TRUE(test::nearColour(image.pixelColor(35, 40), expectedGlass(QColor("#d03030"), QColor("#40ffffff"), 1, 1),
                                 test::kGlassTolerance));
    // The capture shows what lies behind: the dark stripe under the tint.
    EXPECT_TRUE(test::nearColour(image.pixelColor(80, 40), expectedGlass(QColor("#202020"), QColor("#40ffffff"), 1, 1),
                                 test::kGlassTolerance));
    EXPECT_EQ(image.pixelColor(30, 86), QColor(Qt::white));
    EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("glass-frost-capture"), test::kGlassTolerance));
}

TEST(GlassHost, WithoutPanesRendersNoGlassAndRestoresIt) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(paneScene("true", "tint: \"#40ffffff\"; blur: 4"));
    ASSERT_TRUE(root);
    auto *pane = root->findChild<LiquidGlass *>("pane");
    ASSERT_TRUE(harness.waitFor([&] { return pane->isVisible(); }));
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "no pictures offscreen";
    }
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    const QImage bare = LiquidGlass::withoutPanes([&] {
        EXPECT_TRUE(LiquidGlass::panesSuppressed());
        return harness.window()->grabWindow();
    });
    EXPECT_FALSE(LiquidGlass::panesSuppressed());
    // No glass in the picture: the backdrop as it is, the child still there.
    EXPECT_EQ(bare.pixelColor(35, 40), QColor("#d03030"));
    EXPECT_EQ(bare.pixelColor(30, 86), QColor(Qt::white));
    // The next frame has its glass again.
    EXPECT_NE(harness.grab().pixelColor(35, 40), QColor("#d03030"));

    // A render that throws still restores pane drawing.
    EXPECT_THROW(LiquidGlass::withoutPanes([]() -> QImage { throw std::runtime_error("render failed"); }),
                 std::runtime_error);
    EXPECT_FALSE(LiquidGlass::panesSuppressed());
    EXPECT_NE(harness.grab().pixelColor(35, 40), QColor("#d03030"));
}

TEST(GlassUniforms, EdgeBandWidths) {
    // The regular light look on a 300 x 100 pane, one device pixel = 0.5.
    LiquidGlassStyle light;
    light.refraction = 60;
    light.bevel = 20;
    light.highlight = 0.28;
    light.highlightWidth = 1.2;
    light.edgeShade = 0.25;
    std::array<float, 23> hb{};
    hb[8] = 0.5F;
    EXPECT_DOUBLE_EQ(edgeBand(light, hb, {300, 100}), 21.5);
    // Shortest side at most four bands: shaded whole.
    EXPECT_EQ(edgeBand(light, hb, {300, 86}), 0);
    // Only the highlight: 4.5 + 0.67 + 1 + 0.5.
    LiquidGlassStyle thin = light;
    thin.refraction = 0;
    EXPECT_NEAR(edgeBand(thin, hb, {300, 100}), 6.67, 1e-9);
    // Only an edge shade: 0.67; with a rim the band reaches the rim's 5.
    LiquidGlassStyle shaded;
    shaded.refraction = 0;
    shaded.highlight = 0;
    shaded.edgeShade = 0.25;
    EXPECT_NEAR(edgeBand(shaded, hb, {300, 100}), 2.17, 1e-9);
    EXPECT_NEAR(edgeBand(shaded, hb, {300, 100}, true), 6.5, 1e-9);
    struct Case {
        const char *what;
        LiquidGlassStyle style;
        float frostMix;
    };
    LiquidGlassStyle lens = light;
    lens.refraction = -30;
    LiquidGlassStyle magnified = light;
    magnified.magnify = 0.2;
    for (const Case &c :
         {Case{"negative refraction", lens, 0}, Case{"magnify", magnified, 0}, Case{"frost mix", light, 0.5F}}) {
        auto block = hb;
        block[18] = c.frostMix;
        EXPECT_EQ(edgeBand(c.style, block, {300, 100}), 0) << c.what;
    }
}

TEST(GlassUniforms, OutlineProfile) {
    // A circle of radius 30 around the origin: 30 in every direction.
    QPainterPath circle;
    circle.addEllipse(QPointF(50, 40), 30, 30);
    for (double v : liquidGlassProfile(circle, QPointF(50, 40))) {
        EXPECT_NEAR(v, 30, 0.05);
    }
    // A line across the first quadrant only: the directions it does not
    // cross stay 0; straight right (k = 0) meets the line x + y = 40 at 40.
    QPainterPath line;
    line.moveTo(40, 0.5);
    line.lineTo(0.5, 40);
    const auto profile = liquidGlassProfile(line, QPointF(0, 0));
    EXPECT_EQ(profile[0], 0); // the line starts just above the x axis
    EXPECT_NEAR(profile[8], 40.5 / std::sqrt(2.0), 1e-6);
    EXPECT_EQ(profile[32], 0);
    EXPECT_EQ(profile[48], 0);
}

TEST(GlassUniforms, GooBlock) {
    LiquidGlassGoo goo;
    goo.rects = {QRectF(0, 0, 100, 40), QRectF(120, 0, 40, 40)};
    goo.necks = {0.6};
    goo.cornerRadius = 0.5;
    const auto u = goo.uniforms();
    EXPECT_EQ((std::vector<double>(u.begin(), u.begin() + 8)), (std::vector<double>{50, 20, 50, 20, 140, 20, 20, 20}));
    for (int i = 8; i < 24; ++i) {
        EXPECT_EQ(u[size_t(i)], 0) << i;
    }
    EXPECT_EQ(u[24], 2);
    EXPECT_EQ(u[25], 0.6);
    EXPECT_EQ(u[26] + u[27] + u[28] + u[29], 0);
    EXPECT_EQ(u[30], 0.5);
    // Octants of the two rects (half the longer side, half the shorter as
    // radius); none for the empty slots.
    const Octant first = superellipseOctant(50, 20);
    EXPECT_EQ(u[32], first.n);
    EXPECT_EQ(u[35], first.radius);
    EXPECT_EQ(u[56], first.center.x());
    EXPECT_GT(u[36], 0);
    for (int i = 40; i < 56; ++i) {
        EXPECT_EQ(u[size_t(i)], 0) << i;
    }
    for (int i = 60; i < 68; ++i) {
        EXPECT_EQ(u[size_t(i)], 0) << i;
    }
    // More than six rects: six are carried.
    LiquidGlassGoo many;
    for (int i = 0; i < 8; ++i) {
        many.rects.append(QRectF(i * 50, 0, 40, 20));
        many.necks.append(0.1 * i);
    }
    const auto m = many.uniforms();
    EXPECT_EQ(m[24], 6);
    EXPECT_EQ(m[20], 270); // centre x of the sixth rect
    EXPECT_DOUBLE_EQ(m[29], 0.4);
}

TEST(GlassHost, AFrostMixBlendsASecondStrongerBlurredCapture) {
    const auto stripeMiddle = [](const QByteArray &props, double *mix, QPoint at = QPoint(80, 50)) -> int {
        test::ViewHarness harness;
        QQuickItem *root = harness.load(paneScene("true", "tint: \"#00ffffff\"; blur: 2; refraction: 0; " + props));
        auto *pane = root ? root->findChild<LiquidGlass *>("pane") : nullptr;
        if (!pane || harness.softwareRendering() || !harness.waitFor([&] { return pane->served(); })) {
            return -1;
        }
        *mix = pane->layer()->frame().hostBlock[18];
        if (*mix > 0) {
            EXPECT_EQ(pane->layer()->frame().band, 0); // a frost mix is shaded whole
        }
        return harness.grab().pixelColor(at).lightness();
    };
    double plainMix = -1;
    double frostMix = -1;
    const int plain = stripeMiddle("frostMix: 0; frostBlur: 16", &plainMix);
    if (plain < 0) {
        GTEST_SKIP() << "no glass programs offscreen";
    }
    const int frosted = stripeMiddle("frostMix: 1; frostBlur: 16", &frostMix);
    EXPECT_EQ(plainMix, 0);
    EXPECT_EQ(frostMix, 1);
    // The 20 px dark stripe under a blur of 2 stays dark; fully mixed with
    // a blur of 16 it is mostly its bright neighbours.
    EXPECT_LT(plain, 60);
    EXPECT_GT(frosted, plain + 40);

    // Without programs the frost fallback draws the second capture (eight
    // pixels a texel, so soft, but not blurred) over the first at the mix's
    // alpha: just inside the stripe the red of its neighbour shows.
    LiquidGlassHost::setProgramsRefused(true);
    double fallbackMix = -1;
    const int fallbackPlain = stripeMiddle("frostMix: 0; frostBlur: 16", &fallbackMix, QPoint(73, 50));
    const int fallbackFrosted = stripeMiddle("frostMix: 1; frostBlur: 16", &fallbackMix, QPoint(73, 50));
    LiquidGlassHost::setProgramsRefused(false);
    EXPECT_EQ(fallbackMix, 1);
    EXPECT_GT(fallbackFrosted, fallbackPlain + 10);
}

TEST(GlassHost, AStillSceneStopsRendering) {
    // Once captured, a scene in which nothing changes asks for no further
    // frames: serving the panes again with the same values is no change.
    test::ViewHarness harness;
    QQuickItem *root = harness.load(paneScene("true", "tint: \"#40ffffff\"; blur: 4"));
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "no glass programs offscreen";
    }
    auto *pane = root->findChild<LiquidGlass *>("pane");
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    int frames = 0;
    QObject::connect(harness.window(), &QQuickWindow::frameSwapped, root, [&frames] { ++frames; });
    // Frames already asked for may still come, late on a loaded machine;
    // a window that keeps rendering never goes quiet for 300 ms.
    for (int attempt = 0; attempt < 10; ++attempt) {
        frames = 0;
        QTest::qWait(300);
        if (frames == 0)
            break;
    }
    EXPECT_EQ(frames, 0);
}

TEST(GlassHost, AChangeOfTheBackdropRendersOneFrame) {
    // The captures are brought up to date in the frame that changed them;
    // a live capture (or a blur stage marked dirty) asking for a frame of
    // its own doubled the cost of every moving frame under glass.
    test::ViewHarness harness;
    QQuickItem *root = harness.load(paneScene("true", "tint: \"#40ffffff\"; blur: 4"));
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "no glass programs offscreen";
    }
    auto *pane = root->findChild<LiquidGlass *>("pane");
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    ASSERT_TRUE(pane->layer()->frame().blurred[1]);
    int frames = 0;
    QObject::connect(harness.window(), &QQuickWindow::frameSwapped, root, [&frames] { ++frames; });
    // Whether a 300 ms wait passes without a frame (frames asked for may
    // come late on a loaded machine; a window that keeps rendering never
    // goes quiet).
    const auto settle = [&] {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const int before = frames;
            QTest::qWait(300);
            if (frames == before)
                return true;
        }
        return false;
    };
    auto *red = root->findChild<QQuickItem *>("red");
    ASSERT_TRUE(red);
    // The fault rendered two frames for every change. On a loaded machine
    // (tests running side by side) an unrelated late request can add a
    // frame now and then, so one change of a few that renders exactly one
    // frame shows the captures ask for none of their own.
    QList<int> rendered;
    for (const char *colour : {"#30a040", "#d03030", "#f0d020", "#3050d0", "#202020"}) {
        SCOPED_TRACE(colour);
        ASSERT_TRUE(settle());
        const int before = frames;
        red->setProperty("color", QColor(colour));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames > before; }, 5000));
        ASSERT_TRUE(settle());
        rendered.append(frames - before);
        if (rendered.last() == 1) {
            break;
        }
    }
    EXPECT_EQ(rendered.last(), 1) << "frames per change: " << QDebug::toString(rendered).toStdString();
}

TEST(GlassHost, ABlurredCaptureFollowsTheBackdropInTheSameFrame) {
    // The capture is blurred in stages (across, then down); a change of the
    // backdrop reaches the glass in the next picture, not a frame later.
    test::ViewHarness harness;
    QQuickItem *root = harness.load(paneScene("true", "tint: \"#40ffffff\"; blur: 4; refraction: 0"));
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "no glass programs offscreen";
    }
    auto *pane = root->findChild<LiquidGlass *>("pane");
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    ASSERT_TRUE(pane->layer()->frame().blurred[1]);
    harness.grab();
    auto *red = root->findChild<QQuickItem *>("red");
    ASSERT_TRUE(red);
    red->setProperty("color", QColor("#30a040"));
    EXPECT_TRUE(test::nearColour(harness.grab().pixelColor(35, 40),
                                 expectedGlass(QColor("#30a040"), QColor("#40ffffff"), 1.5, 1.0),
                                 test::kGlassTolerance));
}

TEST(GlassPlacement, FactorTexelScaleAndBlur) {
    struct Case {
        const char *what;
        double blur, scale, dpr;
        QRectF area;
        int factor;
        double texelScale, sigma, residual;
    };
    const Case cases[] = {
        {"blur 24 at dpr 2", 24, 1, 2, QRectF(0, 0, 300, 200), 8, 0.25, 6, std::sqrt(35.75)},
        {"a long area, no blur", 0, 1, 1, QRectF(0, 0, 4000, 100), 2, 0.5, 0.5, 0},
        {"small blur", 2.5, 1, 1, QRectF(0, 0, 100, 100), 1, 1, 2.5, 2.5},
        {"blur 6 scaled by 2", 6, 2, 1, QRectF(0, 0, 100, 100), 6, 1.0 / 6, 2, std::sqrt(3.75)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CapturePlacement p = capturePlacement(c.blur, c.scale, c.dpr, c.area);
        EXPECT_EQ(p.factor, c.factor);
        EXPECT_DOUBLE_EQ(p.texelScale, c.texelScale);
        EXPECT_NEAR(p.sigma, c.sigma, 1e-9);
        EXPECT_NEAR(p.residual, c.residual, 1e-9);
    }
    // The region moves outward onto whole texels.
    const CapturePlacement p = capturePlacement(8, 1, 1, QRectF(10.5, 3, 20, 20));
    EXPECT_EQ(p.region, QRectF(8, 0, 24, 24));
    EXPECT_EQ(p.texelSize, QSize(6, 6));
}

TEST(GlassHost, PanesBlurredAlikeShareOneCaptureAndItsBlur) {
    test::ViewHarness harness(QSize(300, 120));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 300; height: 120
    Rectangle { width: 300; height: 120; color: "#3050d0" }
    LiquidGlass { objectName: "a"; x: 10; y: 10; width: 60; height: 40; blur: 4; refraction: 0 }
    LiquidGlass { objectName: "b"; x: 200; y: 60; width: 60; height: 40; blur: 4; refraction: 0 }
    LiquidGlass { objectName: "sharp"; x: 100; y: 10; width: 60; height: 40; blur: 0; refraction: 0 }
}
)");
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "no glass programs offscreen";
    }
    auto *a = root->findChild<LiquidGlass *>("a");
    auto *b = root->findChild<LiquidGlass *>("b");
    auto *sharp = root->findChild<LiquidGlass *>("sharp");
    ASSERT_TRUE(harness.waitFor([&] { return a->served() && b->served() && sharp->served(); }));
    EXPECT_EQ(qobject_cast<LiquidGlassHost *>(root)->passCount(), 1);
    const PaneLayer::Frame &fa = a->layer()->frame();
    const PaneLayer::Frame &fb = b->layer()->frame();
    const PaneLayer::Frame &fs = sharp->layer()->frame();
    EXPECT_EQ(fa.capture, fb.capture);
    EXPECT_EQ(fa.blurred, fb.blurred);
    ASSERT_TRUE(fa.blurred[1]);
    EXPECT_NE(fs.capture, fa.capture);
    EXPECT_FALSE(fs.blurred[0]);
    EXPECT_FALSE(fs.blurred[1]);
    // The shared capture spans both panes' regions at their texel scale
    // (blur 4: every second pixel).
    EXPECT_EQ(fa.texels, fb.texels);
    EXPECT_GT(fa.texels.width(), 100);
    EXPECT_LT(fa.texels.width(), 150);
}

TEST(GlassHost, HoldSteadyFrostAndTurnedPanes) {
    test::ViewHarness harness(QSize(300, 200));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 300; height: 200
    Rectangle { width: 300; height: 200; color: "#3050d0" }
    LiquidGlass { objectName: "held"; x: 10; y: 10; width: 60; height: 40; blur: 4
        hold: Qt.rect(0, 0, 120, 40) }
    Item { scale: 2; transformOrigin: Item.TopLeft; x: 0; y: 80
        LiquidGlass { objectName: "steady"; x: 5; y: 5; width: 40; height: 20; blur: 4; steadyFrost: true }
        LiquidGlass { objectName: "plain"; x: 60; y: 5; width: 40; height: 20; blur: 4 }
    }
    LiquidGlass { objectName: "turned"; x: 200; y: 20; width: 60; height: 40; rotation: 30 }
}
)");
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "no glass programs offscreen";
    }
    auto *held = root->findChild<LiquidGlass *>("held");
    auto *steady = root->findChild<LiquidGlass *>("steady");
    auto *plain = root->findChild<LiquidGlass *>("plain");
    auto *turned = root->findChild<LiquidGlass *>("turned");
    ASSERT_TRUE(harness.waitFor([&] { return held->served() && steady->served() && turned->served(); }));

    // A held capture stays put while the pane moves inside its hold.
    ASSERT_TRUE(held->placementCache);
    const QRectF region = held->placementCache->region;
    held->setX(40);
    ASSERT_TRUE(harness.waitFor([&] { return held->layer()->position().x() == 40; }));
    EXPECT_EQ(held->placementCache->region, region);
    // Glass off and on again: the next capture starts afresh.
    auto *host = qobject_cast<LiquidGlassHost *>(root);
    host->setActive(false);
    EXPECT_FALSE(held->placementCache);
    host->setActive(true);
    ASSERT_TRUE(harness.waitFor([&] { return held->served() && held->placementCache; }));
    held->setHold(QRectF());
    ASSERT_TRUE(harness.waitFor([&] { return !held->placementCache; }));

    // On screen (host pixels) the blur of a steady pane stays 4 under the
    // scale of 2; the other one's doubles. Host values: sigma in texels x
    // pane units per texel x scale.
    const auto onScreen = [](LiquidGlass *pane) {
        const auto &hb = pane->layer()->frame().hostBlock;
        return double(hb[9]) * double(hb[2]) * 2;
    };
    EXPECT_NEAR(onScreen(steady), 4, 1e-4);
    EXPECT_NEAR(onScreen(plain), 8, 1e-4);

    // A turned pane's layer is turned with it (the sampling follows only
    // its x and y scale).
    EXPECT_NEAR(turned->layer()->rotation(), 30, 1e-9);
    EXPECT_NEAR(turned->layer()->scale(), 1, 1e-9);
}

TEST(GlassHost, OutlineAndGooPanesShadeTheirOwnShape) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(paneScene("true", "tint: \"#40ffffff\"; blur: 4; refraction: 20; bevel: 8"));
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "no glass programs offscreen";
    }
    auto *pane = root->findChild<LiquidGlass *>("pane");
    // A circle of radius 36 around the pane's centre (60, 40).
    QPainterPath circle;
    circle.addEllipse(QPointF(60, 40), 36, 36);
    pane->setOutline(circle);
    ASSERT_TRUE(harness.waitFor([&] { return pane->served() && pane->layer()->frame().shapeKind == 1; }));
    EXPECT_EQ(pane->layer()->frame().band, 0); // an outline is never split
    EXPECT_FALSE(pane->layer()->frame().flat);
    EXPECT_NEAR(pane->layer()->frame().profile[16], 36, 0.05);
    const QImage outline = harness.grab();
    // Inside: glass over the red block; in the pane's corner, outside the
    // circle: the red block itself.
    EXPECT_TRUE(test::nearColour(outline.pixelColor(58, 40),
                                 expectedGlass(QColor("#d03030"), QColor("#40ffffff"), 1.5, 1.0),
                                 test::kGlassTolerance));
    EXPECT_EQ(outline.pixelColor(24, 24), QColor("#d03030"));
    EXPECT_TRUE(test::matchesGolden(outline, QStringLiteral("glass-outline"), test::kGlassTolerance));

    // Goo: two pills joined by a neck.
    LiquidGlassGoo goo;
    goo.rects = {QRectF(4, 20, 48, 40), QRectF(68, 20, 48, 40)};
    goo.necks = {24};
    goo.path.addRoundedRect(goo.rects[0], 20, 20);
    goo.path.addRoundedRect(goo.rects[1], 20, 20);
    goo.path.addRect(QRectF(40, 30, 40, 20));
    pane->setGoo(goo);
    ASSERT_TRUE(harness.waitFor([&] { return pane->layer() && pane->layer()->frame().shapeKind == 2; }));
    const QImage gooImage = harness.grab();
    // Inside the left pill: glass; above the neck, outside both pills: the
    // backdrop as it is.
    EXPECT_TRUE(test::nearColour(gooImage.pixelColor(44, 49),
                                 expectedGlass(QColor("#d03030"), QColor("#40ffffff"), 1.5, 1.0),
                                 test::kGlassTolerance));
    EXPECT_EQ(gooImage.pixelColor(45, 28), QColor("#d03030"));
    // The neck (pills 16 apart, neck 24) joins them: glass between them.
    EXPECT_NE(gooImage.pixelColor(80, 60), QColor("#202020"));
    EXPECT_TRUE(test::matchesGolden(gooImage, QStringLiteral("glass-goo"), test::kGlassTolerance));

    // Not served (host off): the frost follows the outline too.
    qobject_cast<LiquidGlassHost *>(root)->setActive(false);
    pane->setOutline(circle);
    const QImage frost = harness.grab();
    EXPECT_EQ(frost.pixelColor(24, 24), QColor("#d03030"));
    EXPECT_NE(frost.pixelColor(58, 40), QColor("#d03030"));
}
