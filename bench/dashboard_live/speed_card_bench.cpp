// The network speed card as the dashboard shows it while the proxy runs:
// one traffic sample a second (a new rate per direction and new totals)
// into the state's cells, the card in a 420 x 300 window following them,
// for ORBELITH_BENCH_SECONDS (default 20) seconds. Per frame its work
// (afterAnimating to frameSwapped, basic render loop, all on this thread);
// the frames are those the samples cause (an idle window renders nothing).
#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/theme_link.h"
#include "veltrin/common/app_path.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/ui/theme.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cmath>

// Runs one QML scene against a real state container and theme, feeding it synthetic traffic from a
// timer on the same thread. Each tick changes the container's cells, the scene's bindings pick the
// change up, and the frames that follow land in the frame record. The container and theme are
// installed globally before the scene is created and uninstalled at the end. The run is over once
// the tick count reaches the requested seconds.
Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_OverlaysPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScrollingPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_SheetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScaffoldPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_EntriesPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_BindPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_DashboardPlugin)

using namespace veltrin;

namespace {

const char *const kScene = R"(
import QtQuick
import Veltrin.Views.Dashboard
Rectangle {
    width: 420; height: 300
    color: DashboardStyle.page
    DashboardDensityScope.density: DashboardDensityScope.Standard
    NetworkSpeedCard { x: 10; y: 10; width: 400 }
}
)";

// The tiles alone, without the card's surface (its frost and shadows), to
// tell the two costs apart: ORBELITH_BENCH_TILES_ONLY=1.
const char *const kTilesOnly = R"(
import QtQuick
import Veltrin.Views.Dashboard
Rectangle {
    width: 420; height: 300
    color: DashboardStyle.page
    DashboardDensityScope.density: DashboardDensityScope.Standard
    TrafficHistory { id: traffic }
    Row {
        x: 30; y: 60; spacing: 10
        SpeedTile { width: 175; upload: true; history: traffic; speed: traffic.currentUp; total: traffic.totalUp
                    values: traffic.up; version: traffic.version; capacity: traffic.capacity }
        SpeedTile { width: 175; upload: false; history: traffic; speed: traffic.currentDown; total: traffic.totalDown
                    values: traffic.down; version: traffic.version; capacity: traffic.capacity }
    }
}
)";

void BM_SpeedCardAtOneHertz(benchmark::State &state) {
    // Declared first, so the folder is removed only after the objects below that may use its paths
    // are gone.
    QTemporaryDir root;
    installAppPathBelowForTesting(root.path());
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    // The current profile is pinned to none, so no profile has to exist for this run.
    StateContainer container({currentProfileProvider.overrideWithValue(std::nullopt)});
    bind::installContainer(&container);
    Theme theme(nullptr);
    // With animations disallowed, theme transitions do not add frames of their own to those a
    // sample causes.
    theme.setAnimationsAllowed(false);
    Theme::install(&theme);
    ThemeSettingsLink link(container, &theme);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(qEnvironmentVariableIsSet("ORBELITH_BENCH_TILES_ONLY") ? kTilesOnly : kScene,
                      QUrl(QStringLiteral("qrc:/bench/SpeedCard.qml")));
    std::unique_ptr<QQuickItem> scene(qobject_cast<QQuickItem *>(component.create()));
    if (!scene)
        qFatal("scene: %s", qPrintable(component.errorString()));
    QQuickWindow window;
    window.resize(420, 300);
    // This sets the visual parent only; the unique_ptr still owns the scene.
    scene->setParentItem(window.contentItem());
    window.show();
    // The window must be exposed before it can render, so recording waits for that.
    bench::waitUntil([&] { return window.isExposed(); });

    bench::FrameRecord frames(&window, [] { return false; });
    const int seconds = qEnvironmentVariableIsSet("ORBELITH_BENCH_SECONDS")
                            ? qEnvironmentVariableIntValue("ORBELITH_BENCH_SECONDS")
                            : 20;
    int tick = 0;
    double up = 0;
    double down = 0;
    QTimer sampler;
    sampler.setInterval(1000);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // The upload rate swings between 1,000 and 11,000 and the download rate between 20,000 and
        // 220,000, so the figures and the graph change with the samples. Tick 0 gives 6000 up;
        // tick 1 gives 6000 + 5000 * sin(0.7), about 9221, for a total of about 15221.
        const double rateUp = 6000 + 5000 * std::sin(tick * 0.7);
        const double rateDown = 120000 + 100000 * std::sin(tick * 0.4);
        up += rateUp;
        down += rateDown;
        // The rate is added as a further sample, while the total replaces the one before it.
        container.controller(trafficsProvider)->add(Traffic({.up = rateUp, .down = rateDown}));
        container.controller(totalTrafficProvider)->setValue(Traffic({.up = up, .down = down}));
        ++tick;
    });
    for (auto _ : state) {
        frames.clear();
        sampler.start();
        // The limit leaves 5 s of slack, 25 s for the default 20 samples, so late timer ticks
        // still fit and the wait cannot hang.
        bench::waitUntil([&] { return tick >= seconds; }, (seconds + 5) * 1000);
        sampler.stop();
    }
    frames.report(state);
    state.counters["samples"] = tick;
    // Both globals point at locals of this function, so they are cleared before those go out of
    // scope.
    Theme::install(nullptr);
    bind::installContainer(nullptr);
}
// One iteration only: tick is not reset between iterations, so a second would find its target
// already reached.
BENCHMARK(BM_SpeedCardAtOneHertz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) { return bench::runOnDisplay(argc, argv, "bench_speed_card"); }
