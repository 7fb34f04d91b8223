// Frame cost of glass panes over moving content on a 640 x 400 window: six
// panes over 24 moving rectangles (no panes at all, panes with glass off
// (frost), glass on, glass on without blur), and 6 or 60 panes over a
// scrolling page of 2,000 items. Each iteration moves the content and waits
// until a frame synchronised after the move has been swapped, under either
// render loop (QSG_RENDER_LOOP=basic or threaded). Needs a display (run
// under xvfb-run; llvmpipe there).
#include "bench/bench_main.h"
#include "veltrin/glass/liquid_glass.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

const char *const kScene = R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    id: host
    width: 640; height: 400
    property real phase: 0
    property bool panes: true
    property real paneBlur: 6
    Item {
        anchors.fill: parent
        Repeater {
            model: 24
            Rectangle {
                width: 90; height: 90; radius: 12
                x: (index % 6) * 110 + 60 * Math.sin(host.phase + index)
                y: Math.floor(index / 6) * 100 + 30 * Math.cos(host.phase * 1.3 + index)
                color: Qt.hsla((index * 0.13 + host.phase * 0.05) % 1, 0.7, 0.5, 1)
                rotation: host.phase * 20 + index * 7
            }
        }
    }
    Repeater {
        model: host.panes ? 6 : 0
        LiquidGlass {
            x: 30 + (index % 3) * 200; y: 40 + Math.floor(index / 3) * 180
            width: 180; height: 120; radius: 24
            tint: "#33ffffff"; blur: host.paneBlur; refraction: 50; bevel: 18; edgeShade: 0.25
            Text { anchors.centerIn: parent; text: "Pane " + (index + 1); font.pixelSize: 18 }
        }
    }
}
)";

// A page of 2,000 items scrolling under a grid of panes (3 x 2 or 10 x 6,
// 20 px apart: further than a pane's reach, so all share one pass).
const char *const kPage = R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    id: host
    width: 640; height: 400
    property real phase: 0
    property bool panes: true
    property int paneCount: 6
    property bool rimmed: false
    readonly property int columns: paneCount > 12 ? 10 : paneCount > 6 ? 4 : 3
    readonly property int rows: Math.ceil(paneCount / columns)
    Item {
        y: -((host.phase * 400) % 1600)
        width: 640; height: 2000
        Grid {
            columns: 20
            Repeater {
                model: 2000
                Rectangle {
                    width: 32; height: 20
                    color: Qt.hsla((index * 0.037) % 1, 0.6, index % 2 ? 0.45 : 0.6, 1)
                }
            }
        }
    }
    Repeater {
        model: host.panes ? host.paneCount : 0
        LiquidGlass {
            x: 10 + (index % host.columns) * (640 / host.columns)
            y: 10 + Math.floor(index / host.columns) * (400 / host.rows)
            width: 640 / host.columns - 20; height: 400 / host.rows - 20; radius: 12
            tint: "#33ffffff"; blur: 6; refraction: 50; bevel: 18; edgeShade: 0.25
            rim.end: host.rimmed ? 0.35 : 0; rim.corner: host.rimmed ? 0.22 : 0
            rim.middle: host.rimmed ? 0.12 : 0; rim.shine: host.rimmed ? 0.16 : 0
        }
    }
}
)";

struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    double phase = 0;
    // Synchronisations begun (render thread under the threaded loop, while
    // the GUI thread waits), the synchronisation of the last frame swapped,
    // and frames swapped.
    std::atomic<int> syncs{0};
    std::atomic<int> swappedSync{0};
    std::atomic<int> swaps{0};
    int target = 0;
    QEventLoop *waiting = nullptr;

    Scene(const char *qml, bool panes, bool glass, double blur = 6, int paneCount = 6, bool rimmed = false) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Glass.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("scene: %s", qPrintable(component.errorString()));
        }
        root->setProperty("panes", panes);
        root->setProperty("active", glass);
        root->setProperty("paneBlur", blur);
        root->setProperty("paneCount", paneCount);
        root->setProperty("rimmed", rimmed);
        // Direct: these run in the render thread under the threaded loop.
        QObject::connect(
            window.get(), &QQuickWindow::beforeSynchronizing, window.get(), [this] { ++syncs; }, Qt::DirectConnection);
        QObject::connect(
            window.get(), &QQuickWindow::frameSwapped, window.get(),
            [this] {
                // Sync, render and swap of one frame run in this order on one
                // thread: the last sync begun is this frame's.
                swappedSync = syncs.load();
                ++swaps;
            },
            Qt::DirectConnection);
        // Queued (wakes the GUI thread): ends the wait once the frame that
        // carries the move is on screen.
        QObject::connect(
            window.get(), &QQuickWindow::frameSwapped, root.get(),
            [this] {
                if (waiting && swappedSync.load() > target) {
                    waiting->quit();
                }
            },
            Qt::QueuedConnection);
        window->resize(640, 400);
        root->setParentItem(window->contentItem());
        window->show();
        for (int i = 0; i < 5; ++i) {
            frame();
        }
    }

    // Moves the content and waits for a frame synchronised after the move
    // to be swapped. No synchronisation is under way while this thread runs
    // (it waits for every one), so each one begun later sees the move.
    void frame() {
        phase += 0.05;
        root->setProperty("phase", phase);
        target = syncs.load();
        QEventLoop loop;
        waiting = &loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        window->update();
        if (swappedSync.load() <= target) {
            loop.exec();
        }
        waiting = nullptr;
    }
};

// CPU time of the whole process (every thread, llvmpipe's included), ms.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void run(benchmark::State &state, Scene &scene) {
    const double before = processCpuMs();
    const int swapsBefore = scene.swaps.load();
    for (auto _ : state) {
        scene.frame();
    }
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // On a shared machine the wall time follows the load; the CPU a frame
    // costs over all threads (llvmpipe draws on several) follows the work.
    state.counters["cpu_ms"] = (processCpuMs() - before) / n;
    // More than one frame an iteration: something asks for frames nobody
    // waits for, and cpu_ms counts them all.
    state.counters["frames"] = double(scene.swaps.load() - swapsBefore) / n;
}

void BM_NoPanes(benchmark::State &state) {
    Scene scene(kScene, false, false);
    run(state, scene);
}
void BM_SixPanesGlassOff(benchmark::State &state) {
    Scene scene(kScene, true, false);
    run(state, scene);
}
void BM_SixPanesGlassOn(benchmark::State &state) {
    Scene scene(kScene, true, true);
    run(state, scene);
}
// The captures without their blur stages.
void BM_SixPanesGlassOnUnblurred(benchmark::State &state) {
    Scene scene(kScene, true, true, 0);
    run(state, scene);
}
// The scrolling page of 2,000 items with state.range(0) panes (0: none).
void BM_LongPage(benchmark::State &state) {
    const int panes = int(state.range(0));
    Scene scene(kPage, panes > 0, panes > 0, 6, std::max(panes, 1));
    run(state, scene);
}

// Twelve panes with rims (light, shine and hairline) over the scrolling
// page, glass on (range 1) or off (frost, range 0).
void BM_RimmedPanes(benchmark::State &state) {
    Scene scene(kPage, true, state.range(0) != 0, 6, 12, true);
    run(state, scene);
}

BENCHMARK(BM_NoPanes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SixPanesGlassOff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SixPanesGlassOn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SixPanesGlassOnUnblurred)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LongPage)->Arg(0)->Arg(6)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RimmedPanes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // The software scene graph of the offscreen platform runs no glass.
        fprintf(stderr, "bench_glass needs a display: run it under xvfb-run\n");
        return 0;
    }
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
