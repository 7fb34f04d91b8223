// 20 push/pop cycles of a 200-row page on a root navigator (640 x 480),
// each push and pop run to its end on the window's animation clock at wall
// time. Per frame: the work of the frame (from the frame's start, the
// window's afterAnimating, to its swap; the basic render loop, so all of it
// on this thread) and the interval between swaps. A frame whose work takes
// more than 16.7 ms would be dropped at 60 Hz; `dropped` counts them.
// Needs a display (run under xvfb-run; llvmpipe there).
#include "bench/bench_main.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/ui/animation_clock.h"

#include <QElapsedTimer>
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
#include <vector>

Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)

namespace {

using namespace veltrin::navigation;

const char *const kScene = R"(
import QtQuick
import Veltrin.Widgets
import Veltrin.Navigation
Item {
    width: 640; height: 480
    property bool mobile: true
    ViewScope.isMobile: mobile
    property Component page: Component {
        Flickable {
            contentHeight: column.height
            Column {
                id: column
                width: parent.width
                Repeater {
                    model: 200
                    Rectangle {
                        width: column.width; height: 48
                        color: index % 2 ? "#f4f4f8" : "#ffffff"
                        Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Row " + index
                               textFormat: Text.PlainText }
                    }
                }
            }
        }
    }
    Navigator {
        objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Rectangle { color: "#eeeeee" } }
    }
}
)";

struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    Navigator *navigator = nullptr;
    QElapsedTimer clock;
    double frameStart = -1;
    double lastSwap = -1;
    std::vector<double> work;
    // The work of frames in which a route moved (between its ends): the
    // frames that make the motion.
    std::vector<double> moving;
    bool frameMoves = false;
    std::vector<double> intervals;

    explicit Scene(bool mobile) {
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/Navigation.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("scene: %s", qPrintable(component.errorString()));
        }
        root->setProperty("mobile", mobile);
        navigator = root->findChild<Navigator *>(QStringLiteral("nav"));
        window->resize(640, 480);
        window->setColor(Qt::white);
        root->setParentItem(window->contentItem());
        clock.start();
        QObject::connect(
            window.get(), &QQuickWindow::afterAnimating, window.get(),
            [this] {
                frameStart = clock.nsecsElapsed() / 1e6;
                frameMoves = false;
                for (Route *route : navigator->routes()) {
                    const double v = route->animation()->value();
                    frameMoves = frameMoves || (v > 0 && v < 1);
                }
            },
            Qt::DirectConnection);
        QObject::connect(
            window.get(), &QQuickWindow::frameSwapped, window.get(),
            [this] {
                const double now = clock.nsecsElapsed() / 1e6;
                if (frameStart >= 0) {
                    work.push_back(now - frameStart);
                    if (frameMoves) {
                        moving.push_back(now - frameStart);
                    }
                }
                if (lastSwap >= 0) {
                    intervals.push_back(now - lastSwap);
                }
                lastSwap = now;
                frameStart = -1;
            },
            Qt::DirectConnection);
        window->show();
        waitUntil([] { return false; }, 200);
    }

    void waitUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < timeoutMs) {
            QEventLoop loop;
            QTimer::singleShot(1, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }

    // One push and one pop, each to its end.
    void cycle() {
        auto *page = root->property("page").value<QQmlComponent *>();
        BaseNavigator::pushFrom(navigator->current()->content(), page);
        Route *route = navigator->current();
        waitUntil([route] { return route->animation()->status() == RouteAnimation::Completed; });
        navigator->pop();
        waitUntil([this] { return navigator->routes().size() == 1; });
    }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void report(benchmark::State &state, const Scene &scene) {
    const auto &w = scene.work;
    double sum = 0;
    for (double v : w) {
        sum += v;
    }
    state.counters["frames"] = double(w.size());
    state.counters["work_mean_ms"] = w.empty() ? 0 : sum / double(w.size());
    state.counters["work_p95_ms"] = percentile(w, 0.95);
    state.counters["work_max_ms"] = w.empty() ? 0 : *std::max_element(w.begin(), w.end());
    const auto over = [](const std::vector<double> &frames) {
        return double(std::count_if(frames.begin(), frames.end(), [](double v) { return v > 1000.0 / 60; }));
    };
    state.counters["dropped"] = over(w);
    state.counters["moving_frames"] = double(scene.moving.size());
    state.counters["moving_dropped"] = over(scene.moving);
    state.counters["moving_max_ms"] =
        scene.moving.empty() ? 0 : *std::max_element(scene.moving.begin(), scene.moving.end());
    state.counters["interval_p95_ms"] = percentile(scene.intervals, 0.95);
}

void runCycles(benchmark::State &state, bool mobile) {
    Scene scene(mobile);
    // A warm-up cycle (the page's first creation compiles it).
    scene.cycle();
    scene.work.clear();
    scene.moving.clear();
    scene.intervals.clear();
    scene.lastSwap = -1;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            scene.cycle();
        }
    }
    report(state, scene);
}

void BM_PushPop200RowPagePhone(benchmark::State &state) { runCycles(state, true); }
void BM_PushPop200RowPageDesktop(benchmark::State &state) { runCycles(state, false); }

BENCHMARK(BM_PushPop200RowPagePhone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PushPop200RowPageDesktop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        fprintf(stderr, "bench_navigation needs a display: run it under xvfb-run\n");
        return 0;
    }
    // Every step of a frame on this thread, so a frame's work is measured
    // from its start to its swap.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
