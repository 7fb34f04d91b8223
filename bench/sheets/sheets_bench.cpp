// A finger drags a snap sheet over a 1,000-row list for 5 s on a root
// navigator (400 x 800): one mouse move per frame along a wave of 300 px
// up and down (the sheet rises to its tallest stop, the rest scrolls the
// list; on the way down the list scrolls back and the sheet follows),
// then the release settles. Per frame: the work of the frame (from the
// frame's start, the window's afterAnimating, to its swap; the basic render
// loop, so all of it on this thread) and the interval between swaps. A
// frame whose work takes more than 16.7 ms would be dropped at 60 Hz;
// `dropped` counts them. Needs a display (run under xvfb-run).
#include "bench/bench_main.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/sheets/sheet_functions.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace veltrin;

const char *const kScene = R"(
import QtQuick
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Scrolling
Item {
    width: 400; height: 800
    ViewScope.isMobile: true
    property Component list: Component {
        ScrollController {
            objectName: "scroller"
            ListView {
                anchors.fill: parent; interactive: false; model: 1000
                delegate: Rectangle {
                    width: ListView.view.width; height: 48
                    color: index % 2 ? "#f4f4f8" : "#ffffff"
                    Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Row " + index
                           textFormat: Text.PlainText }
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
    Theme theme{nullptr};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    navigation::Navigator *navigator = nullptr;
    QElapsedTimer clock;
    double frameStart = -1;
    double lastSwap = -1;
    std::vector<double> work;
    std::vector<double> intervals;
    bool recording = false;

    Scene() {
        Theme::install(&theme);
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/Sheets.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("scene: %s", qPrintable(component.errorString()));
        }
        navigator = root->findChild<navigation::Navigator *>(QStringLiteral("nav"));
        window->resize(400, 800);
        window->setColor(Qt::white);
        root->setParentItem(window->contentItem());
        clock.start();
        QObject::connect(
            window.get(), &QQuickWindow::afterAnimating, window.get(),
            [this] { frameStart = clock.nsecsElapsed() / 1e6; }, Qt::DirectConnection);
        QObject::connect(
            window.get(), &QQuickWindow::frameSwapped, window.get(),
            [this] {
                const double now = clock.nsecsElapsed() / 1e6;
                if (recording && frameStart >= 0) {
                    work.push_back(now - frameStart);
                }
                if (recording && lastSwap >= 0) {
                    intervals.push_back(now - lastSwap);
                }
                lastSwap = now;
                frameStart = -1;
            },
            Qt::DirectConnection);
        window->show();
        waitMs(300);
    }
    ~Scene() { Theme::install(nullptr); }

    void waitMs(int ms) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            QEventLoop loop;
            QTimer::singleShot(1, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }

    void mouse(QEvent::Type type, QPointF pos) {
        QMouseEvent event(type, pos, pos, window->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(ulong(clock.elapsed()));
        QCoreApplication::sendEvent(window.get(), &event);
    }

    // Opens the sheet, then drags for `seconds`: one move per frame.
    void drag(double seconds) {
        auto *list = root->property("list").value<QQmlComponent *>();
        sheets::Sheets().showSheet(navigator->current()->content(), list);
        waitMs(1000);
        const QPointF start(200, 700);
        mouse(QEvent::MouseButtonPress, start);
        recording = true;
        QElapsedTimer elapsed;
        elapsed.start();
        QMetaObject::Connection step = QObject::connect(window.get(), &QQuickWindow::afterAnimating, window.get(), [&] {
            const double t = elapsed.nsecsElapsed() / 1e9;
            // Up 300 px and back, one wave a second.
            const double dy = -300 * (0.5 - 0.5 * std::cos(2 * M_PI * t));
            mouse(QEvent::MouseMove, start + QPointF(0, dy));
        });
        while (elapsed.elapsed() < seconds * 1000) {
            waitMs(16);
            window->update();
        }
        QObject::disconnect(step);
        recording = false;
        mouse(QEvent::MouseButtonRelease, start);
        waitMs(500);
    }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void BM_DragSnapSheetOver1000Rows(benchmark::State &state) {
    Scene scene;
    for (auto _ : state) {
        scene.drag(5);
    }
    const auto &w = scene.work;
    double sum = 0;
    for (double v : w) {
        sum += v;
    }
    state.counters["frames"] = double(w.size());
    state.counters["work_mean_ms"] = w.empty() ? 0 : sum / double(w.size());
    state.counters["work_p95_ms"] = percentile(w, 0.95);
    state.counters["work_max_ms"] = w.empty() ? 0 : *std::max_element(w.begin(), w.end());
    state.counters["dropped"] = double(std::count_if(w.begin(), w.end(), [](double v) { return v > 1000.0 / 60; }));
    state.counters["interval_p95_ms"] = percentile(scene.intervals, 0.95);
}

BENCHMARK(BM_DragSnapSheetOver1000Rows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        fprintf(stderr, "bench_sheets needs a display: run it under xvfb-run\n");
        return 0;
    }
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
