// The dashboard's cost. In process: the page at 1200 x 900 (the wide
// layout) and at 500 x 900 (one column) with every card kind the registry
// has a view for, the stored list naming them all, over the stand-in core
// (a real child process on the real pipe): the traffic read once a second
// as the running core's ticker does, the memory card polling its own
// every 2 s; a frame forced every turn for ORBELITH_BENCH_SECONDS (default
// 10) seconds. Per frame its work (afterAnimating to frameSwapped, the
// basic render loop, all on this thread): p50, p99, frames over 16.7 ms;
// the process's resident memory at the end. The same wide page with the
// cards' shadows shown and hidden in turn. Out of process: the real
// application's resident memory with its window open on the dashboard and
// after a 1,000-proxy profile was applied.
#include "bench/app_resident_memory.h"
#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/state/stand_in_facade.h"
#include "veltrin/actions/common_action.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/common/app_path.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"
#include "veltrin/views/dashboard/memory_info.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_BindPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_OverlaysPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScrollingPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_SheetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_EntriesPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScaffoldPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_DashboardPlugin)

using namespace veltrin;

namespace {

const char *const kScene = R"(
import QtQuick
import Veltrin.Widgets
import Veltrin.Views.Dashboard
Item {
    ViewScope.isMobile: false
    PageActivityScope.active: true
    DashboardView { objectName: "page"; anchors.fill: parent }
}
)";

using bench::FrameRecord;

// The application's folders and the native bridge, once for the process.
void setUpOnce() {
    static QTemporaryDir root;
    static const bool ready = [] {
        installAppPathBelowForTesting(root.path());
        test::await(NimbrelLib::instance().init());
        return true;
    }();
    (void)ready;
}

// The page with every card kind chosen, over a started stand-in core, in a
// shown window of `size`.
struct LivePage {
    test::StandInFacade facade;
    std::unique_ptr<StateContainer> container;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> scene;
    QQuickWindow window;

    explicit LivePage(QSize size) {
        setUpOnce();
        container = facade.makeContainer();
        bind::installContainer(container.get());
        test::await(facade.controller->start().result());
        test::await(facade.controller->init(1));
        // Every kind in the stored list, chosen: the layouts keep those with
        // a view.
        container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
            return p.copyWith({.dashboardWidgets = enumValues<DashboardWidget>(), .dashboardWidgetsChosen = true});
        });
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/Dashboard.qml")));
        scene.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!scene)
            qFatal("scene: %s", qPrintable(component.errorString()));
        window.resize(size);
        window.setColor(Qt::white);
        scene->setSize(size);
        scene->setParentItem(window.contentItem());
    }
    ~LivePage() {
        scene.reset();
        bind::installContainer(nullptr);
        facade.close();
    }
    // The running core's traffic read, as its ticker does once a second.
    void readTraffic() { container->controller(commonActionProvider)->updateTraffic(); }
    QStringList placed() const {
        return scene->findChild<QObject *>(QStringLiteral("page"))->property("placed").toStringList();
    }
};

// The page shown and live: the traffic read once a second, a frame forced
// every turn, two seconds to settle (the first layout and the first polls)
// before its frames are recorded.
struct LiveRun {
    FrameRecord record;
    QTimer traffic;
    const int seconds = qEnvironmentVariableIsSet("ORBELITH_BENCH_SECONDS")
                            ? qEnvironmentVariableIntValue("ORBELITH_BENCH_SECONDS")
                            : 10;

    explicit LiveRun(LivePage &page) : record(&page.window, [] { return true; }) {
        QQuickWindow &window = page.window;
        window.show();
        traffic.setInterval(1000);
        QObject::connect(&traffic, &QTimer::timeout, [&page] { page.readTraffic(); });
        traffic.start();
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [&window] { window.update(); }, Qt::QueuedConnection);
        bench::waitUntil([] { return false; }, 2000);
        record.clear();
    }
};

void measurePage(benchmark::State &state, QSize size) {
    LivePage page(size);
    QQuickWindow &window = page.window;
    LiveRun run(page);
    FrameRecord &record = run.record;
    const int seconds = run.seconds;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        window.update();
        loop.exec();
    }
    run.traffic.stop();
    const QStringList placed = page.placed();
    state.counters["cards"] = double(placed.size());
    state.counters["work_p50_ms"] = FrameRecord::percentile(record.work, 0.5);
    state.counters["work_p99_ms"] = FrameRecord::percentile(record.work, 0.99);
    state.counters["interval_p50_ms"] = FrameRecord::percentile(record.intervals, 0.5);
    state.counters["frames"] = double(record.work.size());
    state.counters["dropped"] =
        double(std::count_if(record.work.begin(), record.work.end(), [](double v) { return v > 1000.0 / 60; }));
    state.counters["rss_mib"] = bench::residentMiB();
    std::fprintf(stderr, "cards placed: %s\n", qPrintable(placed.join(u' ')));
}

// The cards' shadows against the same page with them hidden, in one page
// and one window at 1200 x 900: 1 s stretches, shadows on and off in turn
// (the first frame after a switch left out), ORBELITH_BENCH_SECONDS
// (default 10) seconds of each; a frame forced every turn. Work p50 / p99
// of each and their ratio.
void BM_DashboardShadowsOnOff(benchmark::State &state) {
    LivePage page(QSize(1200, 900));
    LiveRun run(page);
    FrameRecord &record = run.record;
    const int seconds = run.seconds;
    // Every surface shadow drawn in the page (cards come from repeaters and
    // loaders: walked by the item tree).
    QList<QQuickItem *> shadows;
    const std::function<void(QQuickItem *)> gather = [&](QQuickItem *item) {
        if (item->inherits("veltrin::glass::SurfaceShadow") && item->isVisible())
            shadows.append(item);
        for (QQuickItem *child : item->childItems())
            gather(child);
    };
    gather(page.scene.get());
    std::vector<double> on;
    std::vector<double> off;
    for (auto _ : state) {
        for (int i = 0; i < 2 * seconds; ++i) {
            const bool shown = i % 2 == 0;
            for (QQuickItem *shadow : shadows)
                shadow->setVisible(shown);
            bench::waitUntil([] { return false; }, 50);
            record.clear();
            bench::waitUntil([] { return false; }, 1000);
            auto &into = shown ? on : off;
            into.insert(into.end(), record.work.begin(), record.work.end());
        }
    }
    run.traffic.stop();
    state.counters["shadows"] = double(shadows.size());
    state.counters["on_p50_ms"] = FrameRecord::percentile(on, 0.5);
    state.counters["on_p99_ms"] = FrameRecord::percentile(on, 0.99);
    state.counters["off_p50_ms"] = FrameRecord::percentile(off, 0.5);
    state.counters["off_p99_ms"] = FrameRecord::percentile(off, 0.99);
    state.counters["on_frames"] = double(on.size());
    state.counters["off_frames"] = double(off.size());
    const double offP50 = FrameRecord::percentile(off, 0.5);
    state.counters["on_over_off_p50"] = offP50 > 0 ? FrameRecord::percentile(on, 0.5) / offP50 : 0;
}

// An hour of the dashboard left open, fast-forwarded: a traffic sample
// every 16 ms stands for one a second, the memory card reads every 33 ms
// for every 2 s (ORBELITH_BENCH_MINUTES, default 60, simulated minutes).
// Resident memory after the first simulated minute, half-way and at the
// end; the growth per simulated minute past the first.
void BM_DashboardHour(benchmark::State &state) {
    LivePage page(QSize(1200, 900));
    page.window.show();
    bench::waitUntil([] { return false; }, 2000);
    for (auto *memory : page.scene->findChildren<views::MemoryInfoState *>()) {
        memory->polling().setInterval(std::chrono::milliseconds(33));
        memory->polling().restartPolling();
    }
    const int minutes = qEnvironmentVariableIsSet("ORBELITH_BENCH_MINUTES")
                            ? qEnvironmentVariableIntValue("ORBELITH_BENCH_MINUTES")
                            : 60;
    int samples = 0;
    double afterFirst = 0;
    double half = 0;
    QTimer traffic;
    traffic.setInterval(16);
    QEventLoop loop;
    QObject::connect(&traffic, &QTimer::timeout, [&] {
        page.readTraffic();
        if (++samples == 60)
            afterFirst = bench::residentMiB();
        if (samples == minutes * 30)
            half = bench::residentMiB();
        if (samples >= minutes * 60)
            loop.quit();
    });
    for (auto _ : state) {
        traffic.start();
        loop.exec();
        traffic.stop();
    }
    // The last reads come in.
    bench::waitUntil([] { return false; }, 500);
    const double end = bench::residentMiB();
    state.counters["minutes"] = minutes;
    state.counters["rss_first_minute_mib"] = afterFirst;
    state.counters["rss_half_mib"] = half;
    state.counters["rss_end_mib"] = end;
    state.counters["growth_per_minute_kib"] = minutes > 1 ? (end - afterFirst) * 1024 / (minutes - 1) : 0;
}

void BM_DashboardWide(benchmark::State &state) { measurePage(state, QSize(1200, 900)); }
void BM_DashboardColumn(benchmark::State &state) { measurePage(state, QSize(500, 900)); }
void BM_AppResidentMemory(benchmark::State &state) { bench::measureAppResidentMemory(state); }

BENCHMARK(BM_DashboardWide)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DashboardColumn)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DashboardShadowsOnOff)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DashboardHour)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_AppResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return bench::runOnDisplay(argc, argv, "bench_dashboard", {.themed = true}); }
