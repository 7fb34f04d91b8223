// The home shell's cost. In-process, over the shell's views without the
// state: the frame time of an idle home at 1200 x 800 (desktop, sidebar;
// a frame forced each turn), and of page switches (desktop jumps through
// the sidebar's destinations; mobile at 500 x 800, a far request sliding
// one slot). Out of process, the real application under the same display
// with the stand-in core: its resident memory with the window open, then
// after a 1,000-proxy profile came through an install-config link and was
// applied. Also the status cards while messages keep coming (each card
// raised on its shadows), and a grid of 600 flag marks (30 codes): its first
// frame, each picture rendered once, and its frames after. Needs a display
// (run under xvfb-run; llvmpipe there).
#include "bench/app_resident_memory.h"
#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_OverlaysPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_DockPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_BindPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScaffoldPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_DashboardPlugin)

namespace {

const char *const kScene = R"(
import QtQuick
import Veltrin.Widgets
import Veltrin.Glass
import Veltrin.Shell
LiquidGlassHost {
    id: host
    property string viewMode: "desktop"
    active: true
    LiquidGlassScope.enabled: true
    LiquidGlassScope.quality: LiquidGlassQuality.Standard
    ViewScope.isMobile: viewMode === "mobile"
    HomeShell {
        objectName: "home"
        anchors.fill: parent
        labels: ["dashboard", "proxies", "profiles", "connections", "logs", "tools"]
        viewMode: host.viewMode
        sidebarExpanded: true
    }
}
)";

const char *const kCardsScene = R"(
import QtQuick
import Veltrin.Shell
Item {
    StatusMessages { id: messages; objectName: "messages" }
    Rectangle { anchors.fill: parent; color: "#f4f4f6" }
    StatusCards { anchors.fill: parent; messages: messages }
}
)";

const char *const kMarksScene = R"(
import QtQuick
import Veltrin.Widgets
Item {
    readonly property var codes: ["de", "jp", "br", "us", "gb", "fr", "it", "es", "se", "no", "fi", "dk", "nl", "be",
        "ch", "at", "pl", "cz", "ua", "tr", "in", "cn", "kr", "au", "ca", "mx", "ar", "za", "eg", "sg"]
    Rectangle { anchors.fill: parent; color: "#f4f4f6" }
    Grid {
        x: 8; y: 8
        columns: 30
        spacing: 6
        Repeater {
            model: 600
            CountryMark {
                required property int index
                code: parent.parent.codes[index % 30]
                size: 28
            }
        }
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
    QQuickItem *home = nullptr;
    QEventLoop *waiting = nullptr;
    int swaps = 0;
    int waitedFor = 0;

    // The wall time from showing the window to its first frame.
    double firstFrameMs = 0;

    Scene(const char *viewMode, QSize size, const char *qml = kScene) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Home.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root)
            qFatal("scene: %s", qPrintable(component.errorString()));
        root->setProperty("viewMode", QString::fromLatin1(viewMode));
        home = root->findChild<QQuickItem *>(QStringLiteral("home"));
        QObject::connect(
            window.get(), &QQuickWindow::frameSwapped, root.get(),
            [this] {
                ++swaps;
                if (waiting && swaps > waitedFor)
                    waiting->quit();
            },
            Qt::QueuedConnection);
        window->resize(size);
        root->setSize(size);
        root->setParentItem(window->contentItem());
        QElapsedTimer first;
        first.start();
        window->show();
        nextFrame();
        firstFrameMs = double(first.nsecsElapsed()) / 1e6;
        for (int i = 0; i < 9; ++i)
            nextFrame();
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

// Frames for `seconds`, `step` run before each; the counters of one run.
template <typename Step> void measureFrames(benchmark::State &state, Scene &scene, double seconds, Step step) {
    for (auto _ : state) {
        std::vector<double> intervals;
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = processCpuMs();
        double last = 0;
        int frame = 0;
        while (wall.elapsed() < seconds * 1000) {
            step(frame++);
            scene.nextFrame();
            const double now = double(wall.nsecsElapsed()) / 1e6;
            intervals.push_back(now - last);
            last = now;
        }
        const double cpu = processCpuMs() - cpuBefore;
        intervals.erase(intervals.begin());
        std::vector<double> sorted = intervals;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double ms : intervals)
            sum += ms;
        const double n = double(std::max<size_t>(1, intervals.size()));
        state.counters["frames"] = n;
        state.counters["frame_ms"] = sum / n;
        state.counters["p95_ms"] = sorted.empty() ? 0 : sorted[size_t(0.95 * double(sorted.size() - 1))];
        state.counters["cpu_ms"] = cpu / n;
    }
}

void BM_HomeIdle(benchmark::State &state) {
    Scene scene("desktop", QSize(1200, 800));
    measureFrames(state, scene, 3, [](int) {});
}

void BM_HomePageSwitchDesktop(benchmark::State &state) {
    Scene scene("desktop", QSize(1200, 800));
    // A new destination every 10 frames.
    measureFrames(state, scene, 4, [&scene](int frame) {
        if (frame % 10 == 0)
            scene.home->setProperty("currentIndex", (frame / 10) % 6);
    });
}

void BM_HomePageSwitchMobile(benchmark::State &state) {
    Scene scene("mobile", QSize(500, 800));
    // First to last and back, each slide given 0.4 s.
    QElapsedTimer wall;
    wall.start();
    int requested = -1;
    measureFrames(state, scene, 4, [&](int) {
        const int index = (wall.elapsed() / 400) % 2 ? 0 : 5;
        if (index != requested) {
            requested = index;
            scene.home->setProperty("currentIndex", index);
        }
    });
}

void BM_StatusCardsPosting(benchmark::State &state) {
    Scene scene("desktop", QSize(1200, 800), kCardsScene);
    QObject *messages = scene.root->findChild<QObject *>(QStringLiteral("messages"));
    // A new message every 20 frames: cards keep entering, and leave on
    // their own time or when a fifth pushes the queue.
    int posted = 0;
    measureFrames(state, scene, 4, [&](int frame) {
        if (frame % 20 == 0)
            QMetaObject::invokeMethod(messages, "post", Q_ARG(QString, QStringLiteral("Message %1").arg(++posted)),
                                      Q_ARG(QString, QStringLiteral("info")));
    });
}

void BM_FlagMarkGrid(benchmark::State &state) {
    Scene scene("desktop", QSize(1200, 800), kMarksScene);
    measureFrames(state, scene, 2, [](int) {});
    state.counters["first_frame_ms"] = scene.firstFrameMs;
}

void BM_AppResidentMemory(benchmark::State &state) { bench::measureAppResidentMemory(state); }

BENCHMARK(BM_HomeIdle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HomePageSwitchDesktop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_HomePageSwitchMobile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StatusCardsPosting)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FlagMarkGrid)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_AppResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return bench::runOnDisplay(argc, argv, "bench_shell", {.themed = true, .basicLoop = false});
}
