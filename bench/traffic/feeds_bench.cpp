// The logs page while the core logs 1,000 lines a second (a line per
// millisecond timer tick, in batches as the timer catches up), for
// ORBELITH_BENCH_SECONDS (default 20) seconds each, in a 560 x 800 window:
//
// - BM_PlainFeedListBaseline: the baseline, a plain ListView over the
//   binding layer's FeedListModel, which moves with every line, kept at its
//   end;
// - BM_LogsPageFollowing: the page, taking the buffer at most every 300 ms
//   and following the end;
// - BM_LogsPageScrolling: the page over a full buffer (5,000 lines) scrolled
//   up a wheel step every frame, its head frozen (and held at its cap of
//   10,000) while lines keep coming.
//
// Per frame its work (afterAnimating to frameSwapped, basic render loop, all
// on this thread; a frame over 16.7 ms would be dropped at 60 Hz); the
// page's refreshes; RSS from /proc/self/statm at the end.
#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "orbelith/qml_plugins.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/ui/theme.h"
#include "veltrin/views/traffic/feeds.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <vector>

using namespace veltrin;
using bench::FrameRecord;
using bench::residentMiB;

namespace {

const char *const kPlain = R"(
import QtQuick
import Veltrin.Bind
ListView {
    width: 560; height: 800
    model: FeedListModel { cell: "logs" }
    spacing: 8
    onCountChanged: positionViewAtEnd()
    delegate: Column {
        required property string payload
        required property string dateTime
        required property string logLevel
        x: 16; width: 528; spacing: 4
        Text { text: dateTime + "  " + logLevel; textFormat: Text.PlainText; font.pixelSize: 12; color: "#555" }
        Text { text: payload; textFormat: Text.PlainText; wrapMode: Text.Wrap; width: parent.width; font.pixelSize: 14 }
    }
}
)";

const char *const kPage = R"(
import QtQuick
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Views.Traffic
Item {
    width: 560; height: 800
    ViewScope.isMobile: false
    Navigator { anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { LogsView {} } }
}
)";

// The state container with the real log buffer, installed for the binding
// layer, and the theme, for one run.
struct LogState {
    std::unique_ptr<StateContainer> container;
    Theme theme{nullptr};
    int next = 0;

    LogState() {
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        container = std::make_unique<StateContainer>(
            std::vector<CellOverride>{currentProfileProvider.overrideWithValue(std::nullopt)});
        bind::installContainer(container.get());
        theme.setAnimationsAllowed(false);
        Theme::install(&theme);
    }
    ~LogState() {
        bind::installContainer(nullptr);
        Theme::install(nullptr);
    }
    void add(int count) {
        auto logs = container->controller(logsProvider);
        static const QString routed = QStringLiteral(
            "[TCP] 192.168.1.2:%1(curl) --> host-%2.example:443 match DomainSuffix(example) using Proxy");
        for (int i = 0; i < count; ++i, ++next)
            logs->add(Log{next % 7 == 0 ? LogLevel::warning : LogLevel::info,
                          routed.arg(40000 + next % 20000).arg(next), logDateTimeNow()});
    }
};

std::unique_ptr<QQuickItem> place(QQmlEngine &engine, const char *qml, QQuickWindow &window) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Scene.qml")));
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
    if (!item)
        qFatal("scene: %s", qPrintable(component.errorString()));
    window.resize(560, 800);
    window.setColor(Qt::white);
    item->setParentItem(window.contentItem());
    return item;
}

// Feeds 1,000 lines a second for the run's seconds (and, with `step`, runs
// it every frame) and records the frames.
void run(benchmark::State &state, LogState &logs, QQuickWindow &window, const std::function<void()> &step = {}) {
    FrameRecord frames(&window, [] { return true; });
    QElapsedTimer clock;
    clock.start();
    qint64 fed = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(1);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const qint64 due = clock.elapsed();
        if (due > fed)
            logs.add(int(due - fed));
        fed = std::max(fed, due);
    });
    QMetaObject::Connection stepping;
    if (step)
        stepping = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, step, Qt::QueuedConnection);
    feeder.start();
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(bench::benchSeconds() * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    feeder.stop();
    QObject::disconnect(stepping);
    state.counters["lines"] = double(logs.next);
    state.counters["frames"] = double(frames.work.size());
    state.counters["work_p50_ms"] = FrameRecord::percentile(frames.work, 0.5);
    state.counters["work_p99_ms"] = FrameRecord::percentile(frames.work, 0.99);
    state.counters["dropped"] =
        double(std::count_if(frames.work.begin(), frames.work.end(), [](double v) { return v > 1000.0 / 60; }));
    state.counters["rss_mib"] = residentMiB();
}

views::LogFeed *pageFeed(QQuickItem *root, QQuickItem **list) {
    auto *navigator = root->findChild<navigation::Navigator *>();
    QQuickItem *page = navigator->routes().front()->content();
    if (!page->property("feed").isValid())
        page = page->findChild<QQuickItem *>(QStringLiteral("logsPage"));
    *list = page->findChild<QQuickItem *>(QStringLiteral("feedList"));
    return page->property("feed").value<views::LogFeed *>();
}

void BM_PlainFeedListBaseline(benchmark::State &state) {
    LogState logs;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> list = place(engine, kPlain, window);
    window.show();
    run(state, logs, window);
    state.counters["rows"] = list->property("count").toDouble();
}

void BM_LogsPageFollowing(benchmark::State &state) {
    LogState logs;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root = place(engine, kPage, window);
    QQuickItem *list = nullptr;
    views::LogFeed *feed = pageFeed(root.get(), &list);
    window.show();
    const int before = feed->refreshes();
    run(state, logs, window);
    state.counters["refreshes"] = feed->refreshes() - before;
    state.counters["rows"] = feed->shownCount();
}

void BM_LogsPageScrolling(benchmark::State &state) {
    LogState logs;
    logs.add(5000);
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root = place(engine, kPage, window);
    QQuickItem *list = nullptr;
    views::LogFeed *feed = pageFeed(root.get(), &list);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (feed->shownCount() < 5000 && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const int before = feed->refreshes();
    // A wheel step toward older lines every frame.
    run(state, logs, window, [&] {
        const QPointF at(280, 400);
        QWheelEvent event(at, window.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(&window, &event);
    });
    state.counters["refreshes"] = feed->refreshes() - before;
    state.counters["rows"] = feed->shownCount();
    state.counters["following"] = feed->following() ? 1 : 0;
}

BENCHMARK(BM_PlainFeedListBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LogsPageFollowing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LogsPageScrolling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) { return bench::runOnDisplay(argc, argv, "bench_traffic_feeds"); }
