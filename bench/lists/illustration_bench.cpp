// CPU time of one frame of an empty-state picture's entrance: the poses at
// t, the halo and front outlines (a morph from the circle under the morph
// entrance), the three accents, all turned into the vertex-coloured mesh
// the item uploads. And the one-off cost of a morph (two resamplings and
// the turn that moves the points least).
#include "bench/bench_main.h"
#include "veltrin/lists/illustration_art.h"
#include "veltrin/lists/rounded_polygon.h"
#include "veltrin/ui/shape_geometry.h"

#include <QCoreApplication>
#include <cmath>

using namespace veltrin;
using namespace veltrin::lists;

namespace {

void frameMesh(Illustration picture, Entrance entrance, double t, ShapeMesh &mesh) {
    const IllustrationPoses pose = poseAt(entrance, t);
    const ShapeKind kind = backdropOf(picture);
    const QPointF c(80, 80);
    for (const auto &[shape, size] : {std::pair{pose.halo, 0.84 * 160}, std::pair{pose.front, 0.72 * 160}}) {
        const QList<QPointF> unit =
            shape.morph >= 1 ? shapeOf(kind)->resample(kMorphSamples) : morphFromCircle(kind)->outlineAt(shape.morph);
        appendShape(mesh, posed(unit, c, size * shape.scale, shape.rotation), QColor(60, 90, 200), std::nullopt);
    }
    for (int i = 0; i < 3; ++i) {
        const AccentPose a = accentAt(entrance, i, t);
        if (a.scale > 0)
            appendShape(mesh, posed(shapeOf(ShapeKind::cookie4)->resample(kMorphSamples), c, 20 * a.scale, a.rotation),
                        QColor(200, 90, 60), std::nullopt);
    }
}

void EntranceFrame(benchmark::State &state) {
    const auto entrance = Entrance(state.range(0));
    int frame = 0;
    std::size_t vertices = 0;
    for (auto _ : state) {
        ShapeMesh mesh;
        const double t = (frame % 54) / 54.0; // 900 ms at 60 frames a second
        frameMesh(Illustration(frame % kIllustrationCount), entrance, t, mesh);
        vertices = std::size_t(mesh.vertices.size());
        benchmark::DoNotOptimize(mesh.vertices.data());
        ++frame;
    }
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(EntranceFrame)
    ->Arg(Illustrations::Spin)
    ->Arg(Illustrations::Morph)
    ->Arg(Illustrations::Orbit)
    ->Unit(benchmark::kMicrosecond);

void MorphFromCircle(benchmark::State &state) {
    const RoundedPolygon circle = *shapeOf(ShapeKind::circle);
    for (auto _ : state) {
        const Morph morph(circle, *shapeOf(ShapeKind(state.range(0))));
        benchmark::DoNotOptimize(&morph);
    }
}
BENCHMARK(MorphFromCircle)->Arg(int(ShapeKind::cookie12))->Arg(int(ShapeKind::gem))->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
