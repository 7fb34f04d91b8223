// Frame time of 500 glyph icons (24 px, 25 x 20 grid, six catalogue glyphs
// with bodies, lines and details) on a 640 x 500 window while their fill
// sweeps between 0 and 1: every frame moves the fill by 1/40, so most frames
// cross a fill step and every icon draws another mesh. Each iteration sets
// the fill and waits for the frame to be swapped. Needs a display (run
// under xvfb-run; llvmpipe there).
#include "bench/bench_main.h"
#include "veltrin/kit/glyph_catalogue.h"
#include "veltrin/kit/glyph_painter.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

const char *const kScene = R"(
import QtQuick
import Veltrin.Kit
Item {
    id: root
    width: 640; height: 500
    property real fill: 0
    property var names: ["lock", "picture", "home", "delete", "info", "search"]
    Grid {
        x: 8; y: 8; columns: 25; spacing: 1
        Repeater {
            model: 500
            GlyphIcon { glyph: root.names[index % 6]; fill: root.fill; size: 24; color: "#1d3f8f" }
        }
    }
}
)";

struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    int frames = 0;

    Scene() {
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/Glyphs.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("scene: %s", qPrintable(component.errorString()));
        }
        window->resize(640, 500);
        window->setColor(Qt::white);
        root->setParentItem(window->contentItem());
        window->show();
        for (int i = 0; i < 5; ++i) {
            frame();
        }
    }

    // The fill sweeps up and down, 1/40 a frame; waits for the frame.
    void frame() {
        ++frames;
        const int k = frames % 80;
        root->setProperty("fill", (k <= 40 ? k : 80 - k) / 40.0);
        QEventLoop loop;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        window->update();
        loop.exec();
    }
};

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Every step of every glyph was built in the warm-up sweep.
void BM_FiveHundredIconsFillAnimating(benchmark::State &state) {
    Scene scene;
    for (int i = 0; i < 80; ++i) {
        scene.frame();
    }
    const double before = processCpuMs();
    for (auto _ : state) {
        scene.frame();
    }
    state.counters["cpu_ms"] = (processCpuMs() - before) / double(std::max<int64_t>(1, state.iterations()));
    // The size of what is drawn: vertices of one glyph's mesh at half fill.
    state.counters["vertices"] =
        double(veltrin::kit::glyphMesh(*veltrin::kit::catalogueGlyph(u"picture"), 0.5, 24)->vertices.size());
}

// What a glyph's meshes cost the first time: all steps of one glyph at 24 px.
void BM_MeshesOfOneGlyphCold(benchmark::State &state) {
    for (auto _ : state) {
        const auto glyph =
            std::make_shared<const veltrin::kit::Glyph>(veltrin::kit::catalogueGlyph(u"picture")->shapes(), false);
        for (int step = 0; step <= veltrin::kit::kGlyphFillSteps; ++step) {
            benchmark::DoNotOptimize(veltrin::kit::glyphMesh(*glyph, veltrin::kit::glyphFillOfStep(step), 24));
        }
    }
}

BENCHMARK(BM_FiveHundredIconsFillAnimating)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MeshesOfOneGlyphCold)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        fprintf(stderr, "bench_glyphs needs a display: run it under xvfb-run\n");
        return 0;
    }
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
