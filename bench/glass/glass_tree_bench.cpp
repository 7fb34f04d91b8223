// What finding the panes costs the glass host on a long page: 2,000 rows
// and 6 or 60 glass panes among them, one capture (the host's per-frame
// step: find the panes, place them, order them into passes, publish) in a
// frame where nothing on the panes' paths changed and in one where the page
// scrolled. Needs a display (run under xvfb-run; llvmpipe there).
#include "bench/bench_main.h"
#include "veltrin/glass/liquid_glass.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// The panes sit in three columns (x 40, 240, 440) with rows 160 px apart. With 6 panes the last
// row starts at y 180 and all fit in the 400 px window; with 60 the last row starts at y 3060, so
// most panes lie below the visible part.
const char *const kScene = R"(
import QtQuick
import Veltrin.Glass
LiquidGlassHost {
    id: host
    width: 640; height: 400
    property int panes: 6
    Item {
        objectName: "page"
        width: 640; height: 2000 * 24
        Column {
            Repeater {
                model: 2000
                Rectangle {
                    width: 640; height: 24
                    color: index % 2 ? "#e8e8f0" : "#f8f8ff"
                    Rectangle { x: 8; y: 4; width: 16; height: 16; radius: 8; color: "#4060c0" }
                }
            }
        }
        Repeater {
            model: host.panes
            LiquidGlass {
                x: 40 + (index % 3) * 200; y: 20 + Math.floor(index / 3) * 160
                width: 160; height: 120; radius: 20
                tint: "#33ffffff"; blur: 6; refraction: 40; bevel: 16
            }
        }
    }
}
)";

// Members are destroyed in reverse order, so the item tree goes before the window that shows it
// and the engine that made it. host and page are borrowed pointers into root's tree.
struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    veltrin::glass::LiquidGlassHost *host = nullptr;
    QQuickItem *page = nullptr;

    explicit Scene(int panes) {
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/GlassTree.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("scene: %s", qPrintable(component.errorString()));
        }
        // The Repeater's model is bound to this property, so a count other than the default 6
        // rebuilds the panes. It is set before the window is shown, so the warm-up frames already
        // have the final set.
        root->setProperty("panes", panes);
        host = qobject_cast<veltrin::glass::LiquidGlassHost *>(root.get());
        page = root->findChild<QQuickItem *>(QStringLiteral("page"));
        window->resize(640, 400);
        // This sets only the visual parent; root stays owned by the unique_ptr.
        root->setParentItem(window->contentItem());
        window->show();
        // Five frames let layout and the first captures settle before timing starts. The swap may
        // be signalled from a render thread, hence the queued connection to quit the loop here.
        // The timer ends the wait after two seconds if no swap arrives.
        for (int i = 0; i < 5; ++i) {
            QEventLoop loop;
            QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            window->update();
            loop.exec();
        }
    }
};

void run(benchmark::State &state, bool scroll) {
    Scene scene(int(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        if (scroll) {
            // The offset runs -1, -2 to -39, then 0 and round again, so each capture sees a
            // position different from the last one. The move itself is inside the timed loop.
            scene.page->setY(-double(++step % 40));
        }
        scene.host->capture();
    }
}

void BM_CaptureStill(benchmark::State &state) { run(state, false); }
void BM_CaptureScrolled(benchmark::State &state) { run(state, true); }

BENCHMARK(BM_CaptureStill)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_CaptureScrolled)->Arg(6)->Arg(60)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
    // This must come before QGuiApplication, which aborts the process when it cannot reach a
    // display. Status 0 makes a missing display a skip, not a failure.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        fprintf(stderr, "bench_glass_tree needs a display: run it under xvfb-run\n");
        return 0;
    }
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
