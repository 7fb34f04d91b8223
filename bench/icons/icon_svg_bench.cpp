// What an SVG icon costs to decode at 192 px through the icon decoder: the
// hostile path (stroke-dasharray 0.01 at stroke-width 50, some 150 bytes)
// alone and a hundred times over, both refused, and the heaviest country
// flag of Debian's iso-flags-svg (do.svg, some 6,800 elements), drawn.
// Before the drawing was bounded the single hostile path took about 2.5 s.
#include "bench/bench_main.h"
#include "veltrin/icons/remote_icons.h"

#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace veltrin::icons;

namespace {

const QByteArray kDashedPath =
    R"(<path d="M0 0L24 24L0 24Z" stroke="#000" stroke-dasharray="0.01" stroke-width="50"/>)";

QByteArray svgOf(const QByteArray &body) {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)" + body + "</svg>";
}

void decode(benchmark::State &state, const QByteArray &bytes, bool drawn) {
    for (auto _ : state) {
        const PictureDrawing drawing = decodeIconPicture(bytes, true);
        if ((drawing.outcome == PictureDrawing::Outcome::drawn) != drawn) {
            state.SkipWithError("unexpected outcome");
            return;
        }
        benchmark::DoNotOptimize(drawing.image.constBits());
    }
    state.counters["bytes"] = double(bytes.size());
}

void BM_HostileDashesRefused(benchmark::State &state) { decode(state, svgOf(kDashedPath), false); }
BENCHMARK(BM_HostileDashesRefused)->Unit(benchmark::kMillisecond);

void BM_HundredHostilePathsRefused(benchmark::State &state) { decode(state, svgOf(kDashedPath.repeated(100)), false); }
BENCHMARK(BM_HundredHostilePathsRefused)->Unit(benchmark::kMillisecond);

void BM_HeaviestFlagDrawn(benchmark::State &state) {
    QFile file(QStringLiteral("/usr/share/iso-flags-svg/country-4x3/do.svg"));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("iso-flags-svg is not installed");
        return;
    }
    decode(state, file.readAll(), true);
}
BENCHMARK(BM_HeaviestFlagDrawn)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
