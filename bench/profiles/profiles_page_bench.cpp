// The profiles page with 200 subscription profiles in the store (1280 x
// 800, three columns): 300 frames of scrolling the grid 23 px each, down
// and back; per frame the work (from the frame's start to its swap), the
// cards alive, RSS at the end. The same run measures a bare grid of 200
// cells of the same size (a rectangle and two texts each) as the baseline.
// Needs a display (run under xvfb-run; llvmpipe there).
#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "tests/support/async.h"
#include "tests/support/state/stand_in_facade.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/common/app_path.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/ui/theme.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

// Scrolls a grid of 200 cells one frame at a time and records the cost of each frame, for a bare
// GridView and for the profiles page. Both go through run(), which finds the grid by its
// objectName, so the scenes must agree on that name and on the row count. The page also needs a
// Store, which fills and installs a state container, and an installed Theme; both must outlive the
// scene that run() builds and tears down. The static QML plugins are imported here so that the
// page's imports resolve.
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
Q_IMPORT_QML_PLUGIN(Veltrin_Views_ProfilesPlugin)

using namespace veltrin;

namespace {

// kBaseline repeats this number as a literal in its model; run() aborts on a grid whose count
// differs from it.
constexpr int kProfiles = 200;

const char *const kPage = R"(
import QtQuick
import Veltrin.Widgets
import Veltrin.Navigation
import Veltrin.Views.Profiles
Item {
    width: 1280; height: 800
    ViewScope.isMobile: false
    Navigator { anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { ProfilesView {} } }
}
)";

const char *const kBaseline = R"(
import QtQuick
GridView {
    objectName: "profilesGrid"
    width: 1256; height: 800
    x: 16
    cellWidth: 1256 / 3; cellHeight: 76
    model: 200
    delegate: Rectangle {
        required property int index
        width: 1256 / 3 - 12; height: 64; radius: 24; color: "#f4f4f8"
        Text { x: 16; y: 12; text: "Profile " + index; textFormat: Text.PlainText; font.pixelSize: 17 }
        Text { x: 16; y: 38; text: "1.5GB / 100GB"; textFormat: Text.PlainText; font.pixelSize: 13 }
    }
}
)";

// Goes depth first through the visual children and tests the item itself first, because in the
// baseline scene the root is the grid.
QQuickItem *gridIn(QQuickItem *at) {
    if (at->objectName() == QStringLiteral("profilesGrid"))
        return at;
    for (QQuickItem *child : at->childItems())
        if (QQuickItem *found = gridIn(child))
            return found;
    return nullptr;
}

// Counts the cards that exist, in view or not. The baseline's cells do not carry this name, so its
// peak is 0.
int cardsAlive(QQuickItem *at) {
    int cards = at->objectName() == QStringLiteral("profileCard") ? 1 : 0;
    for (QQuickItem *child : at->childItems())
        cards += cardsAlive(child);
    return cards;
}

struct Store {
    QTemporaryDir root;
    test::StandInFacade facade;
    std::unique_ptr<StateContainer> container;

    Store() {
        installAppPathBelowForTesting(root.path());
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        container = facade.makeContainer();
        bind::installContainer(container.get());
        auto action = container->controller(profilesActionProvider);
        // 1 << 30 and 1 << 29 fit an int and add up to the 1.5GB that the baseline's text shows;
        // the total needs LL because 100 << 30 would overflow an int.
        for (int i = 0; i < kProfiles; ++i)
            action->putProfile(
                Profile::normal(QStringLiteral("Profile %1").arg(i), QStringLiteral("https://sub.example/%1").arg(i))
                    .copyWith({.type = ProfileType::url,
                               .lastUpdateDate = DateTime::now(),
                               .subscriptionInfo =
                                   SubscriptionInfo({.upload = 1 << 30, .download = 1 << 29, .total = 100LL << 30})}));
        bench::waitUntil([] { return false; }, 300);
    }
    // This body runs before the members are destroyed, so the installed pointer is cleared while
    // the container still exists.
    ~Store() {
        bind::installContainer(nullptr);
        facade.close();
    }
};

void run(benchmark::State &state, const char *qml) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Scene.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    if (!root)
        qFatal("scene: %s", qPrintable(component.errorString()));
    // Declared after root and so destroyed before it. setParentItem only places the root in the
    // scene; the unique_ptr stays its owner.
    QQuickWindow window;
    window.resize(1280, 800);
    window.setColor(Qt::white);
    root->setParentItem(window.contentItem());
    int swapped = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++swapped; });
    window.show();
    bench::waitUntil([] { return false; }, 1000);
    QQuickItem *grid = gridIn(root.get());
    if (!grid || grid->property("count").toInt() != kProfiles)
        qFatal("the grid did not show %d profiles", kProfiles);
    bench::FrameRecord frames(&window, [] { return true; });
    // A window with nothing to redraw may swap no frame, so update() asks for one, and the wait
    // ends when the counter moves.
    const auto frame = [&] {
        const int before = swapped;
        window.update();
        bench::waitUntil([&] { return swapped != before; });
    };
    int alivePeak = 0;
    for (auto _ : state) {
        const double start = grid->property("contentY").toDouble();
        for (int i = 1; i <= 300; ++i) {
            // Goes down for 150 frames and back for 150: i = 150 lies 3450 px below the start, i =
            // 300 at the start again. The baseline has room for that, as 67 rows of 76 px less the
            // 800 px view leave 4292 px.
            grid->setProperty("contentY", start + (i <= 150 ? i : 300 - i) * 23.0);
            frame();
            // The tree is walked after the swap, so the cost of counting falls between frames and
            // not in a frame's work.
            alivePeak = std::max(alivePeak, cardsAlive(root.get()));
        }
    }
    frames.report(state);
    state.counters["work_p50_ms"] = bench::FrameRecord::percentile(frames.work, 0.5);
    state.counters["work_p99_ms"] = bench::FrameRecord::percentile(frames.work, 0.99);
    state.counters["cards_alive_peak"] = alivePeak;
    state.counters["rss_mib"] = bench::residentMiB();
}

void BM_ProfilesGridBaseline(benchmark::State &state) { run(state, kBaseline); }

void BM_ProfilesPage200(benchmark::State &state) {
    Store store;
    Theme theme(nullptr);
    Theme::install(&theme);
    run(state, kPage);
    // run() has destroyed its scene by now, and the pointer has to be cleared before the local
    // theme goes out of scope.
    Theme::install(nullptr);
}

BENCHMARK(BM_ProfilesGridBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProfilesPage200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) { return bench::runOnDisplay(argc, argv, "bench_profiles_page"); }
