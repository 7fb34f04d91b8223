// The goo surface: panes into rows and their neck values as a table; a
// surface collecting its panes each frame, keeping its outline while only
// the fill changes, dropping everything when its panes have no size; two
// pressed panes joined into one outline against a golden image; a flat
// fill casts its shadows around its panes and not under them.
#include "tests/support/view/clock_scene.h"
#include "veltrin/scaffold/goo_surface.h"

#include <gtest/gtest.h>

using namespace veltrin;
using scaffold::GooRecord;
using scaffold::GooSurface;

namespace {
constexpr int kGooTolerance = 24;

const QByteArray kSurface = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Scaffold
Rectangle {
    id: root
    width: 200; height: 80
    color: Theme.page
    property real press: 0
    property real paneWidth: 44
    GooSurface {
        objectName: "surface"
        anchors.fill: parent
        color: Theme.primary
        PressTransform {
            x: 50; y: 18; width: root.paneWidth; height: 44
            press: root.press; lift: root.press
            GooPane { objectName: "a"; width: root.paneWidth; height: 44 }
        }
        PressTransform {
            x: 98; y: 18; width: root.paneWidth; height: 44
            press: root.press; lift: root.press
            GooPane { objectName: "b"; width: root.paneWidth; height: 44 }
        }
    }
}
)";
} // namespace

TEST(GooSurface, PanesFallIntoRowsWithNecksBetweenNeighbours) {
    struct Case {
        const char *name;
        QList<GooRecord> records;
        QList<double> necks;
    };
    const QRectF a(0, 0, 44, 44), b(48, 0, 44, 44), below(0, 22, 44, 44), far(0, 60, 44, 44);
    const std::vector<Case> cases{
        {"two at rest in a row", {{0, b}, {0, a}}, {8}},
        {"one fully pressed widens both sides", {{0, a}, {1, b}, {0, b.translated(48, 0)}}, {16, 16}},
        {"half a height apart are two rows", {{0, a}, {0, below}}, {0}},
        {"an empty pane is dropped", {{0, a}, {0, QRectF(10, 0, 0, 44)}, {0, far}}, {0}},
    };
    for (const Case &c : cases) {
        const QList<GooRecord> rows = scaffold::gooRows(c.records);
        EXPECT_EQ(scaffold::gooNecks(rows), c.necks) << c.name;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            EXPECT_LE(rows[i - 1].rect.center().y(), rows[i].rect.center().y()) << c.name;
        }
    }
    // Within a row the panes go by their centre x.
    const QList<GooRecord> rows = scaffold::gooRows({{0, b}, {0, a}});
    EXPECT_EQ(rows[0].rect, a);
}

TEST(GooSurface, CollectsItsPanesAndKeepsTheOutlineWhileOnlyTheFillChanges) {
    test::ClockScene scene(QSize(200, 80), kSurface);
    ASSERT_TRUE(scene.root);
    auto *surface = scene.item<GooSurface>("surface");
    ASSERT_TRUE(surface);
    scene.at(0.05);
    ASSERT_EQ(surface->records().size(), 2);
    EXPECT_EQ(surface->records()[0].rect, QRectF(50, 18, 44, 44));
    EXPECT_EQ(surface->necks(), QList<double>{8});
    EXPECT_FALSE(surface->outline().isEmpty());
    const int builds = surface->outlineBuilds();
    surface->setColor(Qt::red);
    scene.at(0.1);
    EXPECT_EQ(surface->outlineBuilds(), builds);

    // Pressed: the panes swell and the neck widens; the outline is new.
    scene.root->setProperty("press", 1.0);
    scene.at(0.15);
    EXPECT_EQ(surface->necks(), QList<double>{16});
    EXPECT_GT(surface->records()[0].rect.width(), 44);
    EXPECT_GT(surface->outlineBuilds(), builds);

    // No size: no outline.
    scene.root->setProperty("paneWidth", 0.0);
    scene.at(0.2);
    EXPECT_TRUE(surface->records().isEmpty());
    EXPECT_TRUE(surface->outline().isEmpty());
}

TEST(GooSurface, TwoPressedPanesJoinIntoOneOutline) {
    test::ClockScene scene(QSize(200, 80), kSurface);
    ASSERT_TRUE(scene.root);
    scene.root->setProperty("press", 1.0);
    scene.at(0.1);
    if (scene.harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph draws no geometry";
    }
    EXPECT_TRUE(test::matchesGolden(scene.harness.grab(), QStringLiteral("goo-pressed-join"), kGooTolerance));
}

TEST(GooSurface, AFlatFillCastsItsShadowsAroundThePanesOnly) {
    test::ClockScene scene(QSize(200, 120), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Scaffold
Rectangle {
    id: root
    width: 200; height: 120
    color: "white"
    property bool withShadows: false
    GooSurface {
        objectName: "surface"
        anchors.fill: parent
        color: "#3070f0"
        shadows: root.withShadows ? ScaffoldMeasures.dockShadows(true) : []
        GooPane { x: 40; y: 20; width: 120; height: 44 }
    }
}
)");
    ASSERT_TRUE(scene.root);
    scene.at(0.05);
    if (scene.harness.softwareRendering()) {
        GTEST_SKIP() << "software scene graph draws no geometry";
    }
    const QImage plain = scene.harness.grab();
    scene.root->setProperty("withShadows", true);
    scene.at(0.1);
    const QImage shaded = scene.harness.grab();
    // The dark dock's shadows (0.24 black 8 px down, blur 24; 0.12 black
    // 1 px down, blur 3) darken the page just under the pane...
    EXPECT_LT(qGray(shaded.pixel(100, 20 + 44 + 6)), qGray(plain.pixel(100, 20 + 44 + 6)) - 10);
    // ...and nothing under the fill.
    const QPoint inside(100, 40);
    EXPECT_EQ(shaded.pixel(inside), plain.pixel(inside));
    EXPECT_EQ(QColor(shaded.pixel(inside)).name(), QStringLiteral("#3070f0"));
}
