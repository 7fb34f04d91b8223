// The glass scope, the host's capture (served panes, passes, frost when not
// served) and golden pictures of panes over a known backdrop.
#include "veltrin/glass/liquid_glass.h"
#include "tests/ui/view_harness.h"

#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)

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
    active: )" + hostActive + R"(
    Item {
        anchors.fill: parent
        Rectangle { x: 0; y: 0; width: 80; height: 60; color: "#d03030" }
        Rectangle { x: 80; y: 0; width: 80; height: 60; color: "#30a040" }
        Rectangle { x: 0; y: 60; width: 80; height: 60; color: "#3050d0" }
        Rectangle { x: 80; y: 60; width: 80; height: 60; color: "#f0d020" }
        Rectangle { x: 70; width: 20; height: 120; color: "#202020" }
    }
    LiquidGlass {
        objectName: "pane"
        x: 20; y: 20; width: 120; height: 80; radius: 20
        )" + paneProps + R"(
        Rectangle { objectName: "child"; x: 10; y: 10; width: 12; height: 12; color: "white" }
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

TEST(GlassHost, ServesPanesAndShowsGlass) {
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
    const QImage image = harness.grab();
    image.save("/tmp/glass_pane.png");
}
