// One frame of the core pulse: the wave on screen (half-way through a
// morph), the line and, while it moves, the highlight, stroked and
// triangulated for a 24 px and a 48 px item. Connecting sweeps on every
// frame; connected only 1.1 s of every 4 s; disconnected draws two layers
// and no highlight.
#include "bench/bench_main.h"
#include "veltrin/views/dashboard/core_pulse.h"

namespace {

using veltrin::views::CoreStatusView;

void BM_PulseFrame(benchmark::State &state) {
    const auto status = CoreStatusView(state.range(0));
    const double side = double(state.range(1));
    const QColor warning(0xf5, 0x9e, 0x0b);
    const veltrin::views::PulseWave from = veltrin::views::pulseWaveOf(CoreStatusView::disconnected, warning, Qt::red);
    const veltrin::views::PulseWave to = veltrin::views::pulseWaveOf(status, warning, Qt::red);
    double motion = 0;
    size_t vertices = 0;
    for (auto _ : state) {
        motion = motion >= 0.98 ? 0.01 : motion + 0.017;
        const veltrin::views::PulseMesh mesh =
            veltrin::views::pulseMesh({.status = status,
                                       .wave = veltrin::views::lerpWave(from, to, 0.5),
                                       .morph = 0.5,
                                       .motion = motion,
                                       .warning = warning,
                                       .lineWidth = 1.8,
                                       .size = QSizeF(side, side)});
        vertices = mesh.vertices.size();
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = double(vertices);
}

BENCHMARK(BM_PulseFrame)
    ->ArgNames({"status", "px"})
    ->Args({int(CoreStatusView::connecting), 24})
    ->Args({int(CoreStatusView::connected), 24})
    ->Args({int(CoreStatusView::disconnected), 24})
    ->Args({int(CoreStatusView::connecting), 48})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return bench::runBenchmarks(argc, argv); }
