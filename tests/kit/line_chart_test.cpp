// The line chart: the series (zeros for missing history, smoothing that
// is not pulled to 0 at the ends, clamped slopes), the shape in its box
// (the flat line on the bottom edge, a spike reaching 2 px below the top
// without dipping under the bottom, values below the minimum scale staying
// low) and the item's configuration rule (append the new values only,
// rebuild when the buffer was replaced or the width in points changed),
// with a golden picture.
#include "tests/support/view/view_harness.h"
#include "veltrin/kit/line_chart.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace veltrin;
using namespace veltrin::kit;

namespace {

constexpr int kLength = 35; // 30 points plus the smoothing's radius and one

double highestY(const LineChartShape &shape) {
    double y = 1e9;
    for (const QPointF &p : shape.curve)
        y = std::min(y, p.y());
    return y;
}

double lowestY(const LineChartShape &shape) {
    double y = -1e9;
    for (const QPointF &p : shape.curve)
        y = std::max(y, p.y());
    return y;
}

} // namespace

TEST(LineSeries, KeepsTheLastValuesWithZerosForMissingHistory) {
    const LineSeries short_ = LineSeries::of({5, 6, 7}, 6);
    EXPECT_EQ(short_.raw(), (QList<double>{0, 0, 0, 5, 6, 7}));
    const LineSeries long_ = LineSeries::of({1, 2, 3, 4, 5, 6, 7, 8}, 6);
    EXPECT_EQ(long_.raw(), (QList<double>{3, 4, 5, 6, 7, 8}));
    // Appending drops as many of the oldest; the old series is unchanged.
    const LineSeries next = long_.append({9, 10});
    EXPECT_EQ(next.raw(), (QList<double>{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(long_.raw(), (QList<double>{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(long_.append({1, 2, 3, 4, 5, 6, 7}).raw(), (QList<double>{2, 3, 4, 5, 6, 7}));
}

TEST(LineSeries, SmoothsWithTheKernelAndClampsSlopes) {
    const auto &k = LineSeries::kernel();
    const std::array<double, 5> expected{1, 0.80074, 0.41111, 0.13534, 0.02857};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(k[i], expected[i], 1e-5) << i;
    // A constant stays constant up to the ends (the weights used divide).
    for (const double v : LineSeries::blur(QList<double>(9, 4.0)))
        EXPECT_NEAR(v, 4.0, 1e-12);
    // A spike spreads over its neighbours by the kernel.
    QList<double> spike(9, 0.0);
    spike[4] = 1;
    const QList<double> blurred = LineSeries::blur(spike);
    double sum = 0;
    for (const double w : k)
        sum += w;
    sum = 2 * sum - 1;
    EXPECT_NEAR(blurred[4], 1 / sum, 1e-12);
    // Index 3 sees one neighbour fewer on the left (index -1 is past the end).
    EXPECT_NEAR(blurred[3], k[1] / (sum - k[4]), 1e-12);

    struct Case {
        QList<double> values;
        QList<double> slopes;
    };
    const Case cases[] = {
        {{0, 10, 0}, {0, 0, 0}},      // the ends are 0
        {{0, 0, 10}, {0, 0, 0}},      // a value of 0 has slope 0
        {{0, 1, 10}, {0, 3, 0}},      // clamped to 3 × the value
        {{10, 1, 0}, {0, -3, 0}},     // on both sides
        {{1, 2, 3, 4}, {0, 1, 1, 0}}, // central differences
    };
    for (const Case &c : cases)
        EXPECT_EQ(LineSeries::slopesOf(c.values), c.slopes) << c.values.size();
}

TEST(LineChartShape, PlacesTheCurveInItsBox) {
    const double w = 290;
    const double h = 60;
    const double step = w / 29;
    // All zeros: a flat line on the bottom edge at the minimum scale.
    LineChartShape flat = lineChartShape(LineSeries::of({}, kLength), 30, 8192, w, h);
    EXPECT_DOUBLE_EQ(flat.top, 8192);
    EXPECT_DOUBLE_EQ(highestY(flat), h);
    EXPECT_DOUBLE_EQ(lowestY(flat), h);
    // The newest value on the right edge; the five oldest left of the box.
    EXPECT_DOUBLE_EQ(flat.curve.last().x(), w);
    EXPECT_NEAR(flat.curve.first().x(), -5 * step, 1e-9);

    // A spike of 1,000,000: the top 2 px below the upper edge, nothing under
    // the bottom edge next to it.
    QList<double> spike(30, 0.0);
    spike[15] = 1'000'000;
    const LineChartShape peaked = lineChartShape(LineSeries::of(spike, kLength), 30, 8192, w, h);
    EXPECT_NEAR(highestY(peaked), 2, 1e-9);
    EXPECT_LE(lowestY(peaked), h + 1e-9);
    EXPECT_GT(peaked.top, 8192);

    // Quiet traffic below the minimum scale stays at about half the height.
    const LineChartShape quiet = lineChartShape(LineSeries::of(QList<double>(30, 4096), kLength), 30, 8192, w, h);
    EXPECT_DOUBLE_EQ(quiet.top, 8192);
    EXPECT_NEAR(quiet.curve.last().y(), h - 4096 * (h - 2) / 8192, 0.5);

    // Fewer points than the chart spans: the curve rises from the bottom
    // edge on the left.
    const LineChartShape rising = lineChartShape(LineSeries::of({8192, 8192, 8192}, kLength), 30, 8192, w, h);
    EXPECT_DOUBLE_EQ(rising.curve.first().y(), h);
    EXPECT_LT(rising.curve.last().y(), h / 2);
}

TEST(LineChartItem, AppendsOnlyNewValuesAndRebuildsOnAReplacedBuffer) {
    LineChart chart;
    QList<double> buffer;
    for (int i = 1; i <= 10; ++i)
        buffer.append(i);
    chart.setPoints(buffer);
    chart.setVersion(10);
    EXPECT_EQ(chart.series().raw().last(), 10);
    EXPECT_EQ(chart.rebuilds(), 1);

    // The caller's buffer gained two values (12): exactly two appended.
    buffer.append({11, 12});
    chart.setPoints(buffer);
    chart.setVersion(12);
    const QList<double> raw = chart.series().raw();
    EXPECT_EQ(chart.appends(), 1);
    EXPECT_EQ(chart.rebuilds(), 1);
    EXPECT_EQ(raw.mid(raw.size() - 3), (QList<double>{10, 11, 12}));
    EXPECT_EQ(raw.size(), kLength);

    // Nothing new (d = 0): the series is kept although the points differ.
    chart.setPoints({99});
    EXPECT_EQ(chart.series().raw().last(), 12);
    EXPECT_EQ(chart.appends(), 1);

    struct Case {
        const char *what;
        QList<double> points;
        int version;
        int maxPoints;
        double last;
        int length;
    };
    const Case cases[] = {
        {"replaced buffer (version 0)", {7}, 0, 30, 7, kLength},
        {"more new values than points", {1, 2}, 9, 30, 2, kLength},
        {"another width in points", {3, 4}, 10, 20, 4, 25},
    };
    for (const Case &c : cases) {
        const int before = chart.rebuilds();
        chart.setPoints(c.points);
        chart.setVersion(c.version);
        chart.setMaxPoints(c.maxPoints);
        EXPECT_EQ(chart.series().raw().last(), c.last) << c.what;
        EXPECT_EQ(chart.series().raw().size(), c.length) << c.what;
        EXPECT_EQ(chart.rebuilds(), before + 1) << c.what;
        EXPECT_EQ(chart.series().raw().mid(0, c.length - c.points.size()), QList<double>(c.length - c.points.size(), 0))
            << c.what;
    }
}

TEST(LineChartItem, DrawsTheCurveAndItsFill) {
    test::ViewHarness harness(QSize(200, 80));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Kit
Rectangle {
    width: 200; height: 80; color: "#ffffff"
    LineChart {
        objectName: "chart"
        anchors.fill: parent
        points: [0, 0, 2000, 9000, 16000, 12000, 4000, 3000, 3000, 20000, 18000, 6000, 1000, 0, 0, 500, 8000]
        version: 17
        maxPoints: 30
        minScale: 8192
        color: "#1d6ee8"
    }
}
)");
    ASSERT_TRUE(root);
    if (harness.softwareRendering())
        GTEST_SKIP() << "software scene graph draws no geometry";
    EXPECT_TRUE(test::matchesGolden(harness.grab(), QStringLiteral("line-chart"), 24));
}
