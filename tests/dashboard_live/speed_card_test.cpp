// The network speed card over the traffic cells: its numbers as case
// tables (speed figures, the tile's chart height), the figures, totals and
// charts following one sample a second (only the new samples appended, a
// rebuild when the buffer is replaced), flat charts at 0 B/s with an empty
// history, roles and names, and a golden picture with a chart.
#include "live_cards_fixture.h"
#include "veltrin/kit/line_chart.h"
#include "veltrin/views/dashboard/traffic_history.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::views;

namespace {

constexpr const char *kSpeedCard = R"(
  width: 420; height: 300
  NetworkSpeedCard { objectName: "card"; x: 10; y: 10; width: 400 }
)";

} // namespace

TEST(SpeedCardNumbers, FiguresAndChartHeights) {
    struct Figure {
        double bytes;
        SpeedFigure figure;
    };
    const Figure figures[] = {
        {0, {"0", "B/s"}},
        {1023, {"1023", "B/s"}},
        {1536, {"1.5", "KB/s"}},
        {3.5 * 1024 * 1024, {"3.5", "MB/s"}},
    };
    for (const Figure &f : figures)
        EXPECT_EQ(speedFigureOf(f.bytes), f.figure) << f.bytes;

    struct Height {
        double width;
        double scale;
        double height;
    };
    const Height heights[] = {
        {100, 1, 36},                                      // narrow: at least 36
        {300, 1, 300 / 1.06 - 86 - 10},                    // grows with the width
        {300, 1.5, std::max(36.0, 300 / 1.06 - 120 - 10)}, // larger text leaves less
    };
    for (const Height &h : heights)
        EXPECT_DOUBLE_EQ(speedTileChartHeight(h.width, h.scale), h.height) << h.width << " at " << h.scale;
}

using SpeedCardTest = test::LiveCardsTest;

TEST_F(SpeedCardTest, FollowsTheTrafficCellsAndAppendsOnlyNewSamples) {
    start("{}", false);
    ASSERT_TRUE(load(kSpeedCard, QSize(420, 300)));
    // An empty history: 0 B/s and flat charts.
    auto *up = itemNamed("uploadSpeed");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->findChild<QQuickItem *>(QStringLiteral("figureValue"))->property("text").toString(), "0");
    EXPECT_EQ(up->findChild<QQuickItem *>(QStringLiteral("figureUnit"))->property("text").toString(), " B/s");
    auto *chart = qobject_cast<kit::LineChart *>(itemNamed("uploadChart"));
    ASSERT_TRUE(chart);
    for (const double v : chart->series().raw())
        EXPECT_EQ(v, 0);

    auto traffics = container->controller(trafficsProvider);
    traffics->add(Traffic({.up = 1536, .down = 4096}));
    container->controller(totalTrafficProvider)->setValue(Traffic({.up = 1024, .down = 2048}));
    ASSERT_TRUE(harness->waitFor([&] {
        return up->findChild<QQuickItem *>(QStringLiteral("figureValue"))->property("text").toString() == "1.5";
    }));
    EXPECT_EQ(up->findChild<QQuickItem *>(QStringLiteral("figureUnit"))->property("text").toString(), " KB/s");
    EXPECT_TRUE(shows("uploadTotal", QStringLiteral("Total 1 KB")));
    EXPECT_TRUE(shows("downloadTotal", QStringLiteral("Total 2 KB")));

    // Each new sample is appended; the series is not rebuilt.
    ASSERT_TRUE(harness->waitFor([&] { return chart->series().raw().last() == 1536; }));
    const int rebuilds = chart->rebuilds();
    for (int i = 0; i < 3; ++i)
        traffics->add(Traffic({.up = 100.0 * (i + 1), .down = 0}));
    ASSERT_TRUE(harness->waitFor([&] { return chart->series().raw().last() == 300; }));
    EXPECT_EQ(chart->rebuilds(), rebuilds);
    EXPECT_EQ(chart->series().raw().mid(chart->series().raw().size() - 4), (QList<double>{1536, 100, 200, 300}));

    // The proxy stops: the buffer is replaced and the charts rebuilt flat.
    traffics->clear();
    ASSERT_TRUE(harness->waitFor([&] { return chart->series().raw().last() == 0; }));
    EXPECT_EQ(chart->rebuilds(), rebuilds + 1);

    EXPECT_TRUE(test::controlsWithoutRoleOrNameIn(root).isEmpty());
    const QList<test::AccessibleNode> tree = test::accessibleTreeOf(harness->window());
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](const test::AccessibleNode &node) {
        return node.name == QStringLiteral("Network speed");
    }));
    EXPECT_TRUE(harness->takeWarnings().isEmpty());
}

TEST_F(SpeedCardTest, DrawsBothTilesWithTheirCharts) {
    start("{}", false);
    auto traffics = container->controller(trafficsProvider);
    const double ups[] = {0, 800, 2400, 5200, 3100, 1800, 900, 4000, 7600, 6000, 2000, 1200};
    const double downs[] = {0, 20000, 90000, 160000, 120000, 60000, 40000, 200000, 180000, 90000, 30000, 50000};
    for (int i = 0; i < 12; ++i)
        traffics->add(Traffic({.up = ups[i], .down = downs[i]}));
    container->controller(totalTrafficProvider)->setValue(Traffic({.up = 5 * 1024 * 1024, .down = 300 * 1024 * 1024}));
    ASSERT_TRUE(load(kSpeedCard, QSize(420, 300)));
    if (harness->softwareRendering())
        GTEST_SKIP() << "software scene graph draws no geometry";
    ASSERT_TRUE(shows("downloadTotal", QStringLiteral("Total 300 MB")));
    // Text from the system's fonts differs slightly between rasterisers.
    EXPECT_TRUE(test::matchesGoldenIn(test::testPath(ORBELITH_GOLDEN_DIR), harness->grab(),
                                      QStringLiteral("network-speed-card"), 40));
}
