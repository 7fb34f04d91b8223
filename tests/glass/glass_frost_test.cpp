// Frosted surfaces (glass on and off), the frost scope, the glass fade and
// the veil.
#include "tests/glass/glass_pixels.h"
#include "tests/support/log_capture.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/glass/frost_scope.h"
#include "veltrin/glass/glass_fade.h"
#include "veltrin/glass/liquid_glass.h"

#include <QAccessible>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::glass;

namespace {

// Searches the visual children depth first, testing a child before its subtree. The starting item
// itself is not tested, and null means no match.
QQuickItem *named(QQuickItem *item, const QString &name) {
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name) {
            return child;
        }
        if (QQuickItem *found = named(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// A frosted surface with a child over two colour blocks, glass on or off.
QByteArray frostedScene(bool glass) {
    // One flag drives both the host and the scope, so the scene is either fully glass or fully
    // opaque.
    return R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 160; height: 120
    active: )" +
           QByteArray(glass ? "true" : "false") + R"(
    LiquidGlassScope.enabled: )" +
           QByteArray(glass ? "true" : "false") + R"(
    Rectangle { width: 80; height: 120; color: "#d03030" }
    Rectangle { x: 80; width: 80; height: 120; color: "#3050d0" }
    Rectangle { x: 76; width: 8; height: 120; color: "#202020" }
    FrostedSurface {
        objectName: "surface"
        x: 20; y: 20; width: 120; height: 70; radius: 20
        color: "#f4f4f8"
        shadows: LiquidGlassStyles.menuShadows
        Rectangle {
            objectName: "child"
            x: 10; y: 10; width: 30; height: 14
            // Reading `present` makes the binding follow the scope.
            color: FrostScope.present ? FrostScope.fillOf("#cc208040") : "#cc208040"
            property color frost: FrostScope.frostColor
            property bool inFrost: FrostScope.present
        }
    }
}
)";
}

} // namespace

TEST(GlassFrost, ASurfaceIsGlassWithGlassOnAndOpaqueWithout) {
    for (bool glass : {true, false}) {
        SCOPED_TRACE(glass ? "glass" : "opaque");
        test::ViewHarness harness;
        QQuickItem *root = harness.load(frostedScene(glass));
        ASSERT_TRUE(root);
        QQuickItem *child = named(root, "child");
        ASSERT_TRUE(child);
        // The pane is taken by position, as the surface's third visual child. A change in the
        // order of the surface's parts turns the cast into null and stops the test here.
        auto *pane = qobject_cast<LiquidGlass *>(named(root, "surface")->childItems().at(2));
        ASSERT_TRUE(pane);
        // The pane exists in both modes and is merely hidden without glass.
        EXPECT_EQ(pane->isVisible(), glass);
        EXPECT_EQ(child->property("inFrost").toBool(), glass);
        const QColor fill = child->property("color").value<QColor>();
        // The child's #cc alpha is 204 / 255 = 0.8, so the thinned fill comes to 0.36.
        if (glass) {
            // Inside an ultra frosted surface fills are thinned by 0.45.
            EXPECT_NEAR(fill.alphaF(), 0.8 * 0.45, 2e-3);
            EXPECT_EQ(child->property("frost").value<QColor>(), QColor("#f4f4f8"));
            EXPECT_EQ(pane->style().blur, 24);
            EXPECT_EQ(pane->shadows().size(), 1);
        } else {
            EXPECT_NEAR(fill.alphaF(), 0.8, 2e-3);
        }
        // The property checks above hold for any renderer; the pixels below need the glass
        // shaders.
        if (harness.softwareRendering()) {
            continue;
        }
        if (glass) {
            // A pane shows glass once a capture has been served to it, so grabbing earlier could
            // miss it. The opaque scene has nothing to wait for.
            ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
        }
        const QImage image = harness.grab();
        if (glass) {
            // The frost lets the blocks show through, blurred.
            EXPECT_GT(image.pixelColor(40, 55).red(), image.pixelColor(40, 55).blue());
            EXPECT_GT(image.pixelColor(120, 55).blue(), image.pixelColor(120, 55).red());
        } else {
            // Opaque: the surface colour on both sides.
            EXPECT_TRUE(test::nearColour(image.pixelColor(40, 55), QColor("#f4f4f8"), 2));
            EXPECT_TRUE(test::nearColour(image.pixelColor(120, 55), QColor("#f4f4f8"), 2));
        }
        EXPECT_TRUE(test::matchesGolden(
            image, glass ? QStringLiteral("frosted-glass") : QStringLiteral("frosted-opaque"), test::kGlassTolerance));
    }
}

TEST(GlassFrost, TheScopeThinsFillsAndIsInvisibleWithoutAPublisher) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
Item {
    property color bare: FrostScope.fillOf("#80112233")
    property bool barePresent: FrostScope.present
    Item {
        FrostScope.color: "#ffeeeeee"
        FrostScope.fill: 0.5
        Item {
            objectName: "inside"
            property color own: FrostScope.fillOf("#ffeeeeee")
            property color other: FrostScope.fillOf("#cc112233")
        }
    }
}
)");
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->property("barePresent").toBool());
    // With no publisher above it, fillOf returns the colour untouched, so callers need not ask for
    // `present` first.
    EXPECT_EQ(root->property("bare").value<QColor>(), QColor("#80112233"));
    QQuickItem *inside = named(root, "inside");
    // A fill in the frost's own colour vanishes completely, as the frost already shows that
    // colour.
    EXPECT_EQ(inside->property("own").value<QColor>().alpha(), 0);
    // Another colour keeps its hue and has its alpha multiplied by the fill: 0.8 x 0.5 = 0.4.
    EXPECT_NEAR(inside->property("other").value<QColor>().alphaF(), 0.4, 2e-3);
}

TEST(GlassFrost, FrostedGroupAddsNothingWithoutGlass) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
Item {
    FrostedGroup {
        objectName: "group"
        width: 100; height: 60
        Rectangle { objectName: "row"; width: 100; height: 30 }
    }
}
)");
    ASSERT_TRUE(root);
    QQuickItem *group = named(root, "group");
    QQuickItem *row = named(root, "row");
    ASSERT_TRUE(row);
    // The row stands directly in the group's own holder, the surface is hidden.
    EXPECT_EQ(row->parentItem()->parentItem(), group);
    // The surface has to be the group's first child, which also puts it beneath the rows when it
    // is shown.
    EXPECT_FALSE(group->childItems().at(0)->isVisible());
}

TEST(GlassFade, AtZeroItHidesItsSubtreeAndBringsItBack) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 160; height: 120
    Rectangle { anchors.fill: parent; color: "#3050d0" }
    LiquidGlassVeil {
        objectName: "veil"
        anchors.fill: parent
        color: "transparent"
        LiquidGlassFade {
            objectName: "fade"
            anchors.fill: parent
            value: 0
            LiquidGlass {
                objectName: "pane"
                x: 20; y: 20; width: 120; height: 80; radius: 20
                tint: "#40ffffff"; blur: 3
                Text { objectName: "label"; text: "Pane"; Accessible.name: text }
            }
        }
    }
}
)");
    ASSERT_TRUE(root);
    auto *fade = qobject_cast<LiquidGlassFade *>(named(root, "fade"));
    auto *veil = qobject_cast<LiquidGlassVeil *>(named(root, "veil"));
    auto *pane = qobject_cast<LiquidGlass *>(named(root, "pane"));
    ASSERT_TRUE(fade && veil && pane);
    // At zero the fade turns invisible instead of merely transparent, and the pane inside it
    // follows because visibility in Qt Quick includes the ancestors.
    EXPECT_FALSE(fade->isVisible());
    EXPECT_EQ(fade->alpha(), 0);
    // A fully transparent veil counts as not drawn, although it still holds the fade and the pane.
    EXPECT_FALSE(veil->drawn());
    EXPECT_FALSE(pane->isVisible());
    // The smallest step of an 8-bit alpha is already enough to bring the subtree back.
    fade->setValue(1.0 / 255);
    EXPECT_TRUE(fade->isVisible());
    EXPECT_EQ(fade->alpha(), 1);
    // Values above 1 are clamped when they are set, so the stored value reads 1.
    fade->setValue(2);
    EXPECT_EQ(fade->value(), 1);
    if (harness.softwareRendering()) {
        return;
    }
    // A half fade over a veil: the pane's glass and its content at half
    // strength, the veil under it in the capture.
    fade->setValue(0.5);
    // The colour changes before the wait, so that the capture served to the pane can include the
    // veil.
    veil->setColor(QColor(0, 0, 0, 128));
    ASSERT_TRUE(harness.waitFor([&] { return pane->served(); }));
    // The pane's layer carries the fade as its own opacity, which dims the glass along with the
    // content.
    EXPECT_NEAR(pane->layer()->frame().opacity, 0.5, 1e-9);
    const QImage image = harness.grab();
    // Outside the pane: the blue under the veil.
    EXPECT_TRUE(test::nearColour(image.pixelColor(5, 5), QColor(0x18, 0x28, 0x68), 3));
    EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("glass-veil-fade"), test::kGlassTolerance));
}

TEST(GlassTreeLog, AnOffscreenAncestorIsReportedOnce) {
    // The log capture starts before the harness, so messages written while the scene loads are
    // counted too.
    test::LogCapture log;
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    width: 160; height: 120
    Rectangle { anchors.fill: parent; color: "#3050d0" }
    Item {
        objectName: "grouped"
        anchors.fill: parent
        layer.enabled: true
        LiquidGlass { x: 10; y: 10; width: 60; height: 40 }
        LiquidGlass { objectName: "second"; x: 80; y: 10; width: 60; height: 40 }
    }
    Item {
        anchors.fill: parent
        LiquidGlass { x: 10; y: 60; width: 60; height: 40 }
    }
}
)");
    ASSERT_TRUE(root);
    // Two frames without a change between them: the second must not repeat the message.
    harness.grab();
    harness.grab();
    // Moving a pane walks the tree again; the item is not named again.
    root->findChild<QQuickItem *>("second")->setX(90);
    harness.grab();
    int count = 0;
    for (const QString &line : log.lines()) {
        // The message has to name both the item and the property that causes the trouble, so a
        // line with just one of them is not counted.
        if (line.contains(QStringLiteral("grouped")) && line.contains(QStringLiteral("layer.enabled"))) {
            ++count;
        }
    }
    // The grouped item holds two panes, yet one message is expected: the report belongs to the
    // ancestor, not to the pane.
    EXPECT_EQ(count, 1) << log.lines().join(QLatin1Char('\n')).toStdString();
}
