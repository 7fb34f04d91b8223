// The line chart's work for one new sample, as the speed card pays it once
// a second per direction: the series appended (one smoothing pass over 35
// values), the flattened curve placed in a 180 x 140 tile's chart, and the
// mesh the node's buffers are rewritten from. Also the whole rebuild from a
// 30-sample buffer, for comparison (a replaced buffer).
#include "bench/bench_main.h"
#include "veltrin/kit/line_chart.h"

#include <QColor>
#include <benchmark/benchmark.h>

using namespace veltrin;
using namespace veltrin::kit;

namespace {

constexpr int kPoints = 30;
constexpr int kLength = kPoints + LineSeries::kRadius + 1;

double sample(int i) { return 4096.0 + 3000.0 * ((i * 7919) % 97) / 97.0; }

void BM_LineChartAppendOneSample(benchmark::State &state) {
    QList<double> buffer;
    for (int i = 0; i < kPoints; ++i)
        buffer.append(sample(i));
    LineSeries series = LineSeries::of(buffer, kLength);
    ShapeMesh mesh;
    int i = kPoints;
    for (auto _ : state) {
        series = series.append({sample(i++)});
        const LineChartShape shape = lineChartShape(series, kPoints, 8192, 184, 140);
        lineChartMesh(mesh, shape.curve, 140, QColor(0x1d, 0x6e, 0xe8));
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    state.counters["vertices"] = double(mesh.vertices.size());
    state.counters["indices"] = double(mesh.indices.size());
}
BENCHMARK(BM_LineChartAppendOneSample);

void BM_LineChartRebuildFromBuffer(benchmark::State &state) {
    QList<double> buffer;
    for (int i = 0; i < kPoints; ++i)
        buffer.append(sample(i));
    ShapeMesh mesh;
    for (auto _ : state) {
        const LineSeries series = LineSeries::of(buffer, kLength);
        const LineChartShape shape = lineChartShape(series, kPoints, 8192, 184, 140);
        lineChartMesh(mesh, shape.curve, 140, QColor(0x1d, 0x6e, 0xe8));
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
}
BENCHMARK(BM_LineChartRebuildFromBuffer);

} // namespace

int main(int argc, char **argv) { return bench::runBenchmarks(argc, argv); }
