// The kit's C++ pieces without a window: the badge's placement of a unit
// outline, the capped row's share, the fit text's scale and the switch
// row's room for its icon.
#include "veltrin/views/dashboard/dashboard_items.h"
#include "veltrin/views/dashboard/dashboard_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace veltrin::views;

// The start toggle's outline: the circle at 0, the named shape's scallops
// at 1 (its distance from the centre varies), nothing for an unknown name.
TEST(DashboardItems, TheCircleMorphsIntoTheNamedShape) {
    const auto spread = [](const QList<QPointF> &outline) {
        double lo = 1;
        double hi = 0;
        for (const QPointF &p : outline) {
            const double r = std::hypot(p.x() - 0.5, p.y() - 0.5);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        return std::pair{lo, hi};
    };
    const auto [lo0, hi0] = spread(unitMorphOutline(QStringLiteral("cookie9"), 0));
    EXPECT_NEAR(lo0, 0.5, 0.01);
    EXPECT_NEAR(hi0, 0.5, 0.01);
    const auto [lo1, hi1] = spread(unitMorphOutline(QStringLiteral("cookie9"), 1));
    EXPECT_GT(hi1 - lo1, 0.05);
    EXPECT_LE(hi1, 0.55);
    EXPECT_TRUE(unitMorphOutline(QStringLiteral("nope"), 0.5).isEmpty());
}

TEST(DashboardItems, AUnitOutlineIsPlacedAboutTheBoxCentreAndTurned) {
    const QList<QPointF> unit{{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}};
    struct Case {
        QSizeF box;
        double rotation;
        QList<QPointF> placed;
    } cases[] = {
        {{40, 20}, 0, {{20, 0}, {40, 10}, {20, 20}, {0, 10}}},
        // A quarter turn: the top point goes to the right, scaled first.
        {{40, 40}, M_PI / 2, {{40, 20}, {20, 40}, {0, 20}, {20, 0}}},
    };
    for (const Case &c : cases) {
        const QList<QPointF> placed = placedUnitOutline(unit, c.box, c.rotation);
        ASSERT_EQ(placed.size(), c.placed.size());
        for (qsizetype i = 0; i < placed.size(); ++i) {
            EXPECT_NEAR(placed[i].x(), c.placed[i].x(), 1e-9);
            EXPECT_NEAR(placed[i].y(), c.placed[i].y(), 1e-9);
        }
    }
    EXPECT_FALSE(unitShapeOutline(QStringLiteral("cookie6")).isEmpty());
    EXPECT_TRUE(unitShapeOutline(QStringLiteral("nonsense")).isEmpty());
}

TEST(DashboardItems, SharesScalesAndRoom) {
    EXPECT_EQ(DashboardCappedRow::trailingShare(8, 8, 0.5), 0);
    EXPECT_EQ(DashboardCappedRow::trailingShare(4, 8, 0.5), 0);
    EXPECT_EQ(DashboardCappedRow::trailingShare(208, 8, 0.5), 100);

    struct Fit {
        double available;
        double scale;
    } fits[] = {{120, 1}, {100, 1}, {80, 0.8}, {75, 0.75}, {74, 0}};
    for (const Fit &f : fits)
        EXPECT_DOUBLE_EQ(dashboardFitScale(100, f.available), f.scale) << f.available;

    // 300 - 2 x 16 padding... one side's padding counts, as the row gives it.
    EXPECT_TRUE(dashboardSwitchRowIconFits(32, 152, 40, 300));
    EXPECT_FALSE(dashboardSwitchRowIconFits(32, 153, 40, 300));
}
