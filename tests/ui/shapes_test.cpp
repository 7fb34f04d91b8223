// Corner curves (the worked values), radius sets and the shape item drawn
// as geometry (golden image).
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/shape_geometry.h"
#include "veltrin/ui/shape_item.h"
#include "veltrin/ui/superellipse.h"

#include <gtest/gtest.h>

using namespace veltrin;

TEST(CornerCurves, WorkedOctants) {
    const Octant pill = superellipseOctant(10, 10);
    EXPECT_DOUBLE_EQ(pill.n, 2.0);
    EXPECT_NEAR(pill.joint.x(), 1.1721, 1e-4);
    EXPECT_NEAR(pill.joint.y(), 9.9311, 1e-4);
    EXPECT_NEAR(pill.center.x(), 0, 1e-9);
    EXPECT_NEAR(pill.center.y(), 0, 1e-9);
    EXPECT_NEAR(pill.radius, 10, 1e-9);

    const Octant wide = superellipseOctant(50, 10);
    EXPECT_NEAR(wide.n, 14.2282, 1e-4);
    EXPECT_NEAR(wide.joint.x(), 41.0622, 1e-4);
    EXPECT_NEAR(wide.joint.y(), 49.7805, 1e-4);
    EXPECT_NEAR(wide.center.x(), 40.3842, 1e-4);
    EXPECT_NEAR(wide.center.y(), 40.2590, 1e-4);
    EXPECT_NEAR(wide.radius, 9.5455, 1e-4);
}

TEST(CornerCurves, FitTableEdges) {
    // Below ratio 2 the first row holds; above 5 the fit extrapolates.
    EXPECT_DOUBLE_EQ(octantFit(1.0).first, 2.0);
    EXPECT_DOUBLE_EQ(octantFit(1.0).second, 1 - 1 / 1.13276676);
    EXPECT_NEAR(octantFit(6.0).first, 6.43023796 + 1.559599389, 1e-12);
    EXPECT_NEAR(octantFit(6.0).second, 1 - 1 / (2.98020421 + 0.522807185), 1e-12);
    EXPECT_NEAR(octantFit(2.05).first, (2.0 + 2.18349805) / 2, 1e-9);
    EXPECT_DOUBLE_EQ(octantFit(5.0).first, 6.43023796);
}

TEST(CornerCurves, FortyEightValuesPerPane) {
    const auto values = liquidGlassCornerCurves(QSizeF(200, 100), {12, 0.001, 30, 12});
    // Top-left (12) and bottom-right (12) are equal; top-right is missing.
    for (int i = 0; i < 12; ++i) {
        EXPECT_DOUBLE_EQ(values[size_t(i)], values[size_t(24 + i)]) << i;
        EXPECT_EQ(values[size_t(12 + i)], 0.0) << i;
    }
    // Different widths and heights give different octants for one radius.
    const auto corner = cornerCurve(100, 50, 12);
    EXPECT_NE(corner[0], corner[4]);
    EXPECT_EQ(values[36], cornerCurve(100, 50, 30)[0]);
}

TEST(Shapes, RadiusSets) {
    EXPECT_EQ(AppRadius::vertical(0, 24), (RadiusSet{0, 0, 24, 24}));
    EXPECT_EQ(AppRadius::top(), (RadiusSet{28, 28, 0, 0}));
    EXPECT_EQ(AppRadius::all(16).scaled(0.5), AppRadius::all(8));
    EXPECT_EQ(clampRadii(QSizeF(100, 40), AppRadius::all(1000)), AppRadius::all(20));
}

TEST(Shapes, OutlineStaysInsideAndTouchesEverySide) {
    const QRectF rect(10, 20, 120, 60);
    const auto outline = superellipseOutline(rect, {30, 0, 8, 1000});
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const QPointF &p : outline) {
        EXPECT_TRUE(rect.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(p)) << p.x() << "," << p.y();
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    EXPECT_NEAR(left, rect.left(), 1e-6);
    EXPECT_NEAR(right, rect.right(), 1e-6);
    EXPECT_NEAR(top, rect.top(), 1e-6);
    EXPECT_NEAR(bottom, rect.bottom(), 1e-6);
    // The square top-right corner is a point of the outline.
    EXPECT_TRUE(outline.contains(rect.topRight()));
}

TEST(ShapeItem, PerCornerRadiiMatchTheGoldenImage) {
    test::ViewHarness harness(QSize(160, 120));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    width: 160; height: 120
    SuperellipseShape {
        objectName: "shape"
        x: 10; y: 10; width: 140; height: 100
        color: "#3366cc"
        radius: 40
        topRightRadius: 0
        bottomLeftRadius: 12
    }
    SuperellipseShape { x: 60; y: 40; width: 40; height: 40; radius: 20; color: "#ffcc00" }
}
)");
    ASSERT_TRUE(root);
    auto *shape = root->findChild<SuperellipseShape *>(QStringLiteral("shape"));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->radii(), (RadiusSet{40, 0, 12, 40}));
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "no display: the software scene graph draws no geometry";
    }
    const QImage frame = harness.grab();
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(test::matchesGolden(frame, QStringLiteral("superellipse-corners"), 24));
}

namespace {
// Whether pixels strictly between the two colours (partial coverage) lie
// on the shape's curved edges: anti-aliased, not stair-stepped.
int partlyCovered(const QImage &image, const QRect &area, QRgb inside, QRgb outside) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p != inside && p != outside && std::abs(qGreen(p) - qGreen(inside)) > 8 &&
                std::abs(qGreen(p) - qGreen(outside)) > 8) {
                ++count;
            }
        }
    }
    return count;
}
} // namespace

TEST(ShapeItem, OutlinesInputBorderAndFocusRingMatchTheGoldenImage) {
    test::ViewHarness harness(QSize(160, 120));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    width: 160; height: 120
    property alias input: input
    property alias ring: ring
    property alias button: button
    // An outlined card: fill with a 1 px stroke inside the edge.
    SuperellipseShape {
        x: 6; y: 6; width: 70; height: 46
        radius: 16; topRightRadius: 0
        color: "#e8eef8"; borderColor: "#3366cc"; borderWidth: 1
    }
    // A 3 px stroke centred on the edge, no fill.
    SuperellipseShape {
        x: 86; y: 8; width: 66; height: 42
        radius: 1000; color: "transparent"
        borderColor: "#cc3333"; borderWidth: 3; borderAlign: 0
    }
    // The text field outline with the floating label's gap.
    InputBorder {
        id: input
        x: 6; y: 64; width: 84; height: 48
        borderColor: "#222222"
        gapStart: 10; gapExtent: 30; gapPercentage: 1
    }
    // A focused button inside a ring that stands off its edge.
    FocusRing {
        id: ring
        x: 108; y: 72; width: 40; height: 32
        radius: 10; standsOff: true; color: "#118833"
        Rectangle { id: button; anchors.fill: parent; color: "#dddddd"; activeFocusOnTab: true }
    }
}
)");
    ASSERT_TRUE(root);
    auto *input = root->property("input").value<InputBorder *>();
    ASSERT_TRUE(input);
    EXPECT_EQ(input->border(), AppInputBorder(BorderSide{QColor("#222222"), 1, true, -1}, AppRadius::all(16), 4));
    ASSERT_TRUE(input->strokeGap(input->boundingRect()).has_value());
    EXPECT_DOUBLE_EQ(input->strokeGap(input->boundingRect())->width(), 30 + 2 * 4);

    auto *ring = root->property("ring").value<QQuickItem *>();
    auto *button = root->property("button").value<QQuickItem *>();
    EXPECT_FALSE(ring->property("focusInside").toBool());
    button->forceActiveFocus();
    EXPECT_TRUE(ring->property("focusInside").toBool());
    if (harness.softwareRendering()) {
        GTEST_SKIP() << "no display: the software scene graph draws no geometry";
    }
    const QImage frame = harness.grab();
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(test::matchesGolden(frame, QStringLiteral("superellipse-strokes"), 24));
    // The red pill's curved ends are smooth.
    EXPECT_GT(partlyCovered(frame, QRect(84, 6, 22, 46), qRgb(0xcc, 0x33, 0x33), qRgb(255, 255, 255)), 10);
    // The gap leaves the top edge open over the label.
    EXPECT_EQ(frame.pixel(6 + 10 + 10, 64), qRgb(255, 255, 255));
    EXPECT_NE(frame.pixel(6 + 60, 64), qRgb(255, 255, 255));

    // Focus leaving the subtree hides the ring on the next frame.
    root->forceActiveFocus();
    EXPECT_FALSE(ring->property("focusInside").toBool());
    const QImage after = harness.grab();
    EXPECT_EQ(after.pixel(108 - 2, 72 + 16), qRgb(255, 255, 255));
    EXPECT_NE(frame.pixel(108 - 2, 72 + 16), qRgb(255, 255, 255));
}

TEST(ShapeGeometry, MitresRampsAndTheGap) {
    // A square, clockwise on screen, with a repeated point.
    const QList<QPointF> square{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}};
    const OffsetOutline offset = offsetOutline(square);
    ASSERT_EQ(offset.points.size(), 4);
    // Outward, one pixel from both edges: (1, -1) at the top-right corner.
    EXPECT_NEAR(offset.mitres[1].x(), 1, 1e-9);
    EXPECT_NEAR(offset.mitres[1].y(), -1, 1e-9);

    const auto alphaRange = [](const ShapeMesh &mesh) {
        int low = 255, high = 0;
        for (const auto &v : mesh.vertices) {
            low = std::min<int>(low, v.a);
            high = std::max<int>(high, v.a);
        }
        return std::pair(low, high);
    };
    // A 2 px stroke: ramps to transparent on both sides, full colour between.
    ShapeMesh stroke;
    appendShape(stroke, square, Qt::transparent, ShapeStroke{Qt::black, 2, -1});
    EXPECT_EQ(stroke.vertices.size(), 4 * 4);
    EXPECT_EQ(stroke.indices.size(), 4 * 3 * 6);
    EXPECT_EQ(alphaRange(stroke), std::pair(0, 255));
    // Thinner than the ramp: a peak of its coverage (0.5 px: a quarter).
    ShapeMesh thin;
    appendShape(thin, square, Qt::transparent, ShapeStroke{Qt::black, 0.25, 0});
    EXPECT_EQ(alphaRange(thin), std::pair(0, 64));
    // Hard edges: no ramp vertices at all.
    ShapeMesh hard;
    appendShape(hard, square, Qt::red, ShapeStroke{Qt::black, 1, -1}, std::nullopt, 0);
    EXPECT_EQ(alphaRange(hard).first, 255);
    // A gap over the top edge: the edge is split at its sides and the part
    // inside is left out.
    ShapeMesh gapped;
    appendShape(gapped, square, Qt::transparent, ShapeStroke{Qt::black, 1, -1}, QRectF(3, -2, 4, 4));
    EXPECT_EQ(gapped.vertices.size(), 6 * 4);
    EXPECT_EQ(gapped.indices.size(), 5 * 3 * 6);
}
