// The live connections as the page polls them: the stand-in core (a real
// child process on the real pipe) serves 30,000 connections of which 10 %
// are replaced on every call while the others move bytes; the page state
// polls once a second, ranks off the event loop and hands the list to a
// keyed animated list, for ORBELITH_BENCH_SECONDS (default 20) seconds:
// BM_LiveConnections30k with plain two-line rows in a 480 x 800 window,
// BM_ConnectionsPage30k with the real page (its frame, table header and
// table rows) in a 1280 x 800 window on a root navigator.
//
// Per frame: its work (afterAnimating to frameSwapped, basic render loop,
// all on this thread); a frame over 16.7 ms would be dropped at 60 Hz. Per
// poll: the longest stall of the event loop in that second (a 1 ms timer's
// lateness), which is the main-thread time the poll's longest step takes.
// RSS from /proc/self/statm at the end.
#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/state/stand_in_facade.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/common/app_path.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/ui/theme.h"
#include "veltrin/views/connection/live_connections.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_BindPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_OverlaysPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScrollingPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_SheetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScaffoldPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_EntriesPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_ConnectionPlugin)

using namespace veltrin;
using veltrin::views::LiveConnections;

namespace {

constexpr int kConnections = 30000;
const int kConnectionsRun = qEnvironmentVariableIsSet("ORBELITH_BENCH_CONNECTIONS")
                                ? qEnvironmentVariableIntValue("ORBELITH_BENCH_CONNECTIONS")
                                : kConnections;

const char *const kScene = R"(
import QtQuick
import Veltrin.Widgets
KeyedAnimatedList {
    width: 480; height: 800
    model: live.model
    delegate: KeyedRow {
        required property string entryKey
        required property var metadata
        required property var chains
        required property var downloadSpeed
        Column {
            x: 12; width: 456; spacing: 2
            Text { text: metadata.host; textFormat: Text.PlainText; font.pixelSize: 14 }
            Text { text: chains.join(" → ") + "  ↓ " + downloadSpeed + " B/s"; textFormat: Text.PlainText
                   font.pixelSize: 12; color: "#555" }
        }
    }
}
)";

const char *const kPage = R"(
import QtQuick
import Veltrin.Widgets
import Veltrin.Navigation
import Veltrin.Views.Connection
Item {
    width: 1280; height: 800
    ViewScope.isMobile: false
    Navigator { anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { ConnectionsView {} } }
}
)";

using bench::FrameRecord;
using bench::residentMiB;

// The stand-in core serving the churning list, the container installed for
// the binding layer, for one benchmark's run.
struct ChurningCore {
    QTemporaryDir root;
    test::StandInFacade facade;
    std::unique_ptr<StateContainer> container;

    ChurningCore();
    ~ChurningCore() {
        bind::installContainer(nullptr);
        facade.close();
    }
};

ChurningCore::ChurningCore() {
    installAppPathBelowForTesting(root.path());
    // The native bridge is initialised once per process.
    static const bool bridged = [] {
        test::await(NimbrelLib::instance().init());
        return true;
    }();
    Q_UNUSED(bridged);
    const QString scenarioPath = root.path() + QStringLiteral("/scenario.json");
    QFile scenario(scenarioPath);
    scenario.open(QIODevice::WriteOnly);
    scenario.write(
        QStringLiteral(R"({"connections":%1,"connectionChurn":10,"spillThreshold":100})").arg(kConnections).toUtf8());
    scenario.close();
    qputenv("VELTRIN_STAND_IN_SCENARIO", scenarioPath.toLocal8Bit());

    container = facade.makeContainer();
    bind::installContainer(container.get());
    test::await(facade.controller->start().result());
    test::await(facade.controller->init(1));
    // The stand-in spills large answers where the real core does.
    QDir().mkpath(appPath().homeDirPath() + QStringLiteral("/responses"));
}

// Shows `window` with `host` polling through `live` for the run's seconds
// and records frames, stalls per poll and RSS into the counters.
void measure(benchmark::State &state, QQuickWindow &window, LiveConnections &live, QQuickItem *host) {

    QElapsedTimer clock;
    clock.start();
    double frameStart = -1;
    std::vector<double> work;
    QObject::connect(
        &window, &QQuickWindow::afterAnimating, &window, [&] { frameStart = double(clock.nsecsElapsed()) / 1e6; },
        Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            if (frameStart >= 0)
                work.push_back(double(clock.nsecsElapsed()) / 1e6 - frameStart);
            frameStart = -1;
        },
        Qt::DirectConnection);
    // The event loop's stalls: a 1 ms timer's lateness, the worst per poll.
    double lastTick = -1;
    double worstStall = 0;
    std::vector<double> stallPerPoll;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (lastTick >= 0)
            worstStall = std::max(worstStall, now - lastTick - 1);
        lastTick = now;
    });
    int polls = 0;
    QObject::connect(&live.polling(), &widgets::ActivePolling::pollFinished, [&] {
        ++polls;
        stallPerPoll.push_back(worstStall);
        worstStall = 0;
    });
    window.show();
    if (host)
        live.setHost(host);
    ticker.start();

    const int seconds = qEnvironmentVariableIsSet("ORBELITH_BENCH_SECONDS")
                            ? qEnvironmentVariableIntValue("ORBELITH_BENCH_SECONDS")
                            : 20;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ticker.stop();
    if (host)
        live.setHost(nullptr);
    else
        live.polling().stopPolling();

    // The first poll builds the whole list once; the steady state follows.
    std::vector<double> steady = stallPerPoll;
    if (!steady.empty())
        steady.erase(steady.begin());
    state.counters["polls"] = polls;
    state.counters["rows"] = live.model()->count();
    state.counters["frames"] = double(work.size());
    state.counters["work_p50_ms"] = FrameRecord::percentile(work, 0.5);
    state.counters["work_p99_ms"] = FrameRecord::percentile(work, 0.99);
    state.counters["dropped"] =
        double(std::count_if(work.begin(), work.end(), [](double v) { return v > 1000.0 / 60; }));
    state.counters["stall_first_ms"] = stallPerPoll.empty() ? 0 : stallPerPoll.front();
    state.counters["stall_p50_ms"] = FrameRecord::percentile(steady, 0.5);
    state.counters["stall_max_ms"] = steady.empty() ? 0 : *std::max_element(steady.begin(), steady.end());
    state.counters["rss_mib"] = residentMiB();
}

// Makes `qml` and places it in `window`, `size` large.
std::unique_ptr<QQuickItem> place(QQmlEngine &engine, const char *qml, QQuickWindow &window, QSize size) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Scene.qml")));
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
    if (!item)
        qFatal("scene: %s", qPrintable(component.errorString()));
    window.resize(size);
    window.setColor(Qt::white);
    item->setParentItem(window.contentItem());
    return item;
}

void BM_LiveConnections30k(benchmark::State &state) {
    ChurningCore core;
    LiveConnections live;
    live.polling().detachFromApplication();
    live.polling().setApplicationState(Qt::ApplicationActive);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("live"), &live);
    QQuickWindow window;
    std::unique_ptr<QQuickItem> list = place(engine, kScene, window, QSize(480, 800));
    measure(state, window, live, list.get());
}

void BM_ConnectionsPage30k(benchmark::State &state) {
    ChurningCore core;
    Theme theme(nullptr);
    Theme::install(&theme);
    {
        QQmlEngine engine;
        QQuickWindow window;
        std::unique_ptr<QQuickItem> root = place(engine, kPage, window, QSize(1280, 800));
        auto *navigator = root->findChild<navigation::Navigator *>();
        QQuickItem *page = navigator->routes().front()->content();
        auto *live = page->property("live").value<LiveConnections *>();
        if (!live) {
            page = page->findChild<QQuickItem *>(QStringLiteral("connectionsPage"));
            live = page->property("live").value<LiveConnections *>();
        }
        live->polling().detachFromApplication();
        live->polling().setApplicationState(Qt::ApplicationActive);
        // The page is its own host: polling starts with its first frame.
        measure(state, window, *live, nullptr);
    }
    Theme::install(nullptr);
}

BENCHMARK(BM_LiveConnections30k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ConnectionsPage30k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) { return bench::runOnDisplay(argc, argv, "bench_live_connections"); }
