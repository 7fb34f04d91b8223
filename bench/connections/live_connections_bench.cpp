// The live connections as the page polls them: the stand-in core (a real
// child process on the real pipe) serves 30,000 connections of which 10 %
// are replaced on every call while the others move bytes; the page state
// polls once a second, ranks off the event loop and hands the list to a
// keyed animated list of two-line rows in a 480 x 800 window, for
// ORBELITH_BENCH_SECONDS (default 20) seconds.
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

using bench::FrameRecord;
using bench::residentMiB;

void BM_LiveConnections30k(benchmark::State &state) {
    QTemporaryDir root;
    installAppPathBelowForTesting(root.path());
    test::await(NimbrelLib::instance().init());
    const QString scenarioPath = root.path() + QStringLiteral("/scenario.json");
    QFile scenario(scenarioPath);
    scenario.open(QIODevice::WriteOnly);
    scenario.write(
        QStringLiteral(R"({"connections":%1,"connectionChurn":10,"spillThreshold":100})").arg(kConnections).toUtf8());
    scenario.close();
    qputenv("VELTRIN_STAND_IN_SCENARIO", scenarioPath.toLocal8Bit());

    test::StandInFacade facade;
    std::unique_ptr<StateContainer> container = facade.makeContainer();
    bind::installContainer(container.get());
    test::await(facade.controller->start().result());
    test::await(facade.controller->init(1));
    // The stand-in spills large answers where the real core does.
    QDir().mkpath(appPath().homeDirPath() + QStringLiteral("/responses"));

    LiveConnections live;
    live.polling().detachFromApplication();
    live.polling().setApplicationState(Qt::ApplicationActive);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("live"), &live);
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/LiveConnections.qml")));
    std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem *>(component.create()));
    if (!list)
        qFatal("scene: %s", qPrintable(component.errorString()));
    QQuickWindow window;
    window.resize(480, 800);
    window.setColor(Qt::white);
    list->setParentItem(window.contentItem());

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
    live.setHost(list.get());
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
    live.setHost(nullptr);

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
    bind::installContainer(nullptr);
    facade.close();
}

BENCHMARK(BM_LiveConnections30k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) { return bench::runOnDisplay(argc, argv, "bench_live_connections"); }
