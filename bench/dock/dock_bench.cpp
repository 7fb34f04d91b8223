// The navigation dock under a continuous drag: the mouse presses the bar
// and sweeps back and forth across it for 5 s of wall time, one move per
// frame, each frame waited for until it is swapped; behind the dock a page
// of coloured tiles scrolls. With glass at ultra quality (the bar, the
// glass lens and the lens content are panes) and with glass off (solid
// surfaces). Reported: the mean frame interval, the 95th percentile, the
// frames that missed a 60 Hz deadline ("dropped": for each interval, the
// whole 16.7 ms periods it overran), and the process's CPU per frame.
// Needs a display (run under xvfb-run; llvmpipe there).
#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

const char *const kScene = R"(
import QtQuick
import Veltrin.Glass
import Veltrin.Dock
LiquidGlassHost {
    id: host
    width: 402; height: 400
    property real phase: 0
    property bool glass: true
    active: glass
    LiquidGlassScope.enabled: glass
    LiquidGlassScope.quality: LiquidGlassQuality.Ultra
    Item {
        anchors.fill: parent
        clip: true
        Grid {
            y: -((host.phase * 200) % 400)
            columns: 8
            Repeater {
                model: 160
                Rectangle {
                    width: 50; height: 40
                    color: Qt.hsla((index * 0.037) % 1, 0.6, index % 2 ? 0.45 : 0.6, 1)
                }
            }
        }
    }
    NavigationDock {
        width: 402
        y: host.height - height
        destinations: [
            { glyph: "home", label: "Home" }, { glyph: "search", label: "Search" },
            { glyph: "info", label: "Info" }, { glyph: "more", label: "More" }
        ]
    }
}
)";

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    QEventLoop *waiting = nullptr;
    int swaps = 0;
    int waitedFor = 0;

    explicit Scene(bool glass) {
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/Dock.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("scene: %s", qPrintable(component.errorString()));
        }
        root->setProperty("glass", glass);
        QObject::connect(
            window.get(), &QQuickWindow::frameSwapped, root.get(),
            [this] {
                ++swaps;
                if (waiting && swaps > waitedFor) {
                    waiting->quit();
                }
            },
            Qt::QueuedConnection);
        window->resize(402, 400);
        root->setParentItem(window->contentItem());
        window->show();
        for (int i = 0; i < 5; ++i) {
            nextFrame();
        }
    }

    void mouse(QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons, qint64 ms) {
        QMouseEvent event(type, position, position, window->mapToGlobal(position), button, buttons, Qt::NoModifier,
                          QPointingDevice::primaryPointingDevice());
        event.setTimestamp(quint64(ms));
        QCoreApplication::sendEvent(window.get(), &event);
    }

    void nextFrame() {
        waitedFor = swaps;
        QEventLoop loop;
        waiting = &loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        window->update();
        loop.exec();
        waiting = nullptr;
    }
};

void drag(benchmark::State &state, bool glass) {
    Scene scene(glass);
    const double barY = 400 - 29 - 31; // the bar's centre line
    for (auto _ : state) {
        std::vector<double> intervals;
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = processCpuMs();
        scene.mouse(QEvent::MouseButtonPress, QPointF(72, barY), Qt::LeftButton, Qt::LeftButton, wall.elapsed());
        double last = 0;
        while (wall.elapsed() < 5000) {
            // Back and forth across the four items (and a little past the
            // ends), one sweep every 1.6 s.
            const double t = double(wall.elapsed()) / 1000.0;
            const double x = 201 + 190 * std::sin(t * 2 * M_PI / 1.6);
            scene.root->setProperty("phase", t);
            scene.mouse(QEvent::MouseMove, QPointF(x, barY), Qt::NoButton, Qt::LeftButton, wall.elapsed());
            scene.nextFrame();
            const double now = double(wall.nsecsElapsed()) / 1e6;
            intervals.push_back(now - last);
            last = now;
        }
        scene.mouse(QEvent::MouseButtonRelease, QPointF(201, barY), Qt::LeftButton, Qt::NoButton, wall.elapsed());
        const double cpu = processCpuMs() - cpuBefore;
        intervals.erase(intervals.begin());
        std::vector<double> sorted = intervals;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        double dropped = 0;
        for (double ms : intervals) {
            sum += ms;
            dropped += std::max(0.0, std::ceil(ms / (1000.0 / 60) - 1e-9) - 1);
        }
        const double n = double(std::max<size_t>(1, intervals.size()));
        state.counters["frames"] = n;
        state.counters["frame_ms"] = sum / n;
        state.counters["p95_ms"] = sorted.empty() ? 0 : sorted[size_t(0.95 * double(sorted.size() - 1))];
        state.counters["dropped"] = dropped;
        state.counters["cpu_ms"] = cpu / n;
    }
}

void BM_DockDragGlassUltra(benchmark::State &state) { drag(state, true); }
void BM_DockDragGlassOff(benchmark::State &state) { drag(state, false); }

BENCHMARK(BM_DockDragGlassUltra)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DockDragGlassOff)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return bench::runOnDisplay(argc, argv, "bench_dock", {.themed = true, .basicLoop = false});
}
