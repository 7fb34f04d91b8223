// Frame time of six glass panes over moving content on a 640 x 400 window:
// no panes at all, panes with glass off (frost), panes with glass on. Each
// iteration moves the content and waits for the frame to be swapped. Needs
// a display (run under xvfb-run; llvmpipe there).
#include "bench/bench_main.h"
#include "veltrin/glass/liquid_glass.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)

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

struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    double phase = 0;

    Scene(bool panes, bool glass, double blur = 6) {
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/Glass.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("scene: %s", qPrintable(component.errorString()));
        }
        root->setProperty("panes", panes);
        root->setProperty("active", glass);
        root->setProperty("paneBlur", blur);
        window->resize(640, 400);
        root->setParentItem(window->contentItem());
        window->show();
        for (int i = 0; i < 5; ++i) {
            frame();
        }
    }

    // Moves the content and waits for the frame to be on screen.
    void frame() {
        phase += 0.05;
        root->setProperty("phase", phase);
        QEventLoop loop;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        window->update();
        loop.exec();
    }
};

// CPU time of the whole process (every thread, llvmpipe's included), ms.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void run(benchmark::State &state, bool panes, bool glass, double blur = 6) {
    Scene scene(panes, glass, blur);
    const double before = processCpuMs();
    for (auto _ : state) {
        scene.frame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // On a shared machine the wall time follows the load; the CPU a frame
    // costs over all threads (llvmpipe draws on several) follows the work.
    state.counters["cpu_ms"] = (processCpuMs() - before) / double(std::max<int64_t>(1, state.iterations()));
}

void BM_NoPanes(benchmark::State &state) { run(state, false, false); }
void BM_SixPanesGlassOff(benchmark::State &state) { run(state, true, false); }
void BM_SixPanesGlassOn(benchmark::State &state) { run(state, true, true); }
// The capture alone: no blur taps in the programs.
void BM_SixPanesGlassOnUnblurred(benchmark::State &state) { run(state, true, true, 0); }

BENCHMARK(BM_NoPanes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SixPanesGlassOff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SixPanesGlassOn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SixPanesGlassOnUnblurred)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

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
