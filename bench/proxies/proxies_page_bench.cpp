// The proxies page's group list (1280 x 800, the real headers and cards)
// over the state's cells: a profile of ten proxies (the baseline), one of
// 1,000 (a group of all of them and a group of 20) and one of 5,000 (one
// group holding them all). Per run: the group unfolded and folded ten
// times (the frame after each switch), then 300 frames of 37 px scrolled
// down through the rows; per frame the work from the frame's start to its
// swap (the basic render loop); the delegates alive at most; RSS before the
// page is made and with it open and unfolded.
// Needs a display (run under xvfb-run; llvmpipe there).
#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/views/proxies/proxies_group_list.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <memory>

using namespace veltrin;

namespace {

// Drives the group list from state cells and records frames while its large group is folded,
// unfolded and scrolled. The current profile is overridden to follow benchProfileProvider, so
// giving that cell another unfold set is what switches the group, while the groups themselves are
// set once per run. The page lives in an inner scope of run() that closes before the container is
// uninstalled. Each measured step requests a frame and waits for its swap, and the switching flag
// marks the frames that take in a fold or unfold.
const char *const kPage = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Views.Proxies
Flickable {
    id: flick
    width: 1280; height: 800
    contentWidth: width; contentHeight: Math.max(height + 1, list.contentHeight)
    ProxiesPage { id: model }
    ProxiesGroupList {
        id: list
        objectName: "list"
        width: flick.width; height: contentHeight
        page: model; measure: Theme.measure
        viewportY: flick.contentY; viewportHeight: flick.height; pinTop: 76
        header: Component { ProxyGroupHeader {} }
        card: Component { ProxyCard {} }
        panel: Component { ProxyRowsPanel {} }
    }
}
)";

const auto benchProfileProvider = stateCell<std::optional<Profile>>(QStringLiteral("benchProfile"), std::nullopt);

// Only the unfold set differs between calls; with the same id, a switch is a change within one
// profile.
Profile profileUnfolding(const QStringList &groups) {
    return Profile({.id = 1,
                    .type = ProfileType::url,
                    .label = QStringLiteral("Bench"),
                    .url = QStringLiteral("https://sub.example.test/p"),
                    .autoUpdateDuration = Profile::kDefaultAutoUpdateDuration,
                    .unfoldSet = OrderedSet<QString>(groups)});
}

QList<Group> groupsOf(int proxies) {
    QList<Proxy> members;
    // Padding to five digits gives names of equal length, Node 00000 to Node 04999 in the largest
    // run.
    for (int i = 0; i < proxies; ++i)
        members.append(Proxy({.name = QStringLiteral("Node %1").arg(i, 5, 10, QLatin1Char('0')),
                              .type = QStringLiteral("Shadowsocks")}));
    QList<Group> groups{Group({.type = GroupType::Selector,
                               .all = members,
                               .now = members.front().name(),
                               .hidden = false,
                               .name = QStringLiteral("All")})};
    // Only a size of exactly 1000 gets the second group, made of the first 20 proxies. run() puts
    // just "All" in the unfold set, so this group is never asked to unfold.
    if (proxies == 1000)
        groups.append(Group({.type = GroupType::URLTest,
                             .all = members.mid(0, 20),
                             .now = members.front().name(),
                             .hidden = false,
                             .name = QStringLiteral("Auto")}));
    return groups;
}

// Adds up headers and cards; panels are not part of the count. A null item or one of another type
// gives 0, since qobject_cast yields null for both.
int delegatesAlive(QQuickItem *list) {
    auto *groupList = qobject_cast<views::ProxiesGroupList *>(list);
    return groupList ? groupList->headerCount() + groupList->cardCount() : 0;
}

void run(benchmark::State &state, int proxies) {
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    // Taken before the container and its proxies exist, so the difference to rss_open_mib covers
    // the state as well as the page.
    const double rssBefore = bench::residentMiB();
    StateContainer container(
        {currentProfileProvider.overrideWith([](CellRef ref) { return ref.watch(benchProfileProvider); })});
    bind::installContainer(&container);
    container.controller(groupsProvider)->setState(groupsOf(proxies));
    container.controller(benchProfileProvider)->setState(profileUnfolding({QStringLiteral("All")}));
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("Page.qml")));
        file.open(QIODevice::WriteOnly);
        file.write(kPage);
        // Closing writes out what is still buffered before the engine reads the file. A local file
        // is loaded synchronously, so create() can follow at once.
        file.close();
        QQmlEngine engine;
        QQmlComponent component(&engine, QUrl::fromLocalFile(file.fileName()));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        if (!root)
            qFatal("page: %s", qPrintable(component.errorString()));
        QQuickItem *list = root->findChild<QQuickItem *>(QStringLiteral("list"));
        QQuickWindow window;
        window.resize(1280, 800);
        window.setColor(Qt::white);
        root->setParentItem(window.contentItem());
        int swapped = 0;
        int alivePeak = 0;
        // Samples at each swap, including the early ones that frames.clear() later drops from the
        // timings, so the peak covers the opening of the page too.
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
            ++swapped;
            alivePeak = std::max(alivePeak, delegatesAlive(list));
        });
        bool switching = false;
        bench::FrameRecord frames(&window, [&] { return switching; });
        window.show();
        bench::waitUntil([&] { return delegatesAlive(list) > 0; }, 5000);
        const auto frame = [&] {
            const int before = swapped;
            window.update();
            bench::waitUntil([&] { return swapped != before; });
        };
        // One more complete frame, then the record is emptied, so that making the page does not
        // count in the percentiles.
        frame();
        frames.clear();
        for (auto _ : state) {
            // Unfolding and folding: the frame after each switch.
            for (int i = 0; i < 10; ++i) {
                // Raised before the state changes and lowered after the swap, so that the frame
                // taking in the switch is recorded as moving.
                switching = true;
                // The group starts unfolded, so i = 0 folds it and i = 9 unfolds it: five of each,
                // ending open. The scrolling below relies on that; an odd number of switches would
                // leave the group folded.
                container.controller(benchProfileProvider)
                    ->setState(profileUnfolding(i % 2 == 0 ? QStringList() : QStringList{QStringLiteral("All")}));
                frame();
                switching = false;
                // Work left over from the switch gets a frame of its own, which counts in the work
                // percentiles but not in unfold_p99_ms.
                frame();
            }
            for (int i = 1; i <= 300; ++i) {
                // The offsets run from 37 to 11100 px whatever the number of proxies, so each size
                // is given the same steps.
                root->setProperty("contentY", i * 37.0);
                frame();
            }
        }
        state.counters["proxies"] = proxies;
        frames.report(state);
        state.counters["work_p50_ms"] = bench::FrameRecord::percentile(frames.work, 0.5);
        state.counters["work_p99_ms"] = bench::FrameRecord::percentile(frames.work, 0.99);
        state.counters["unfold_p99_ms"] = bench::FrameRecord::percentile(frames.moving, 0.99);
        state.counters["delegates_peak"] = alivePeak;
        state.counters["rss_before_mib"] = rssBefore;
        state.counters["rss_open_mib"] = bench::residentMiB();
    }
    bind::installContainer(nullptr);
}

void BM_ProxiesPage10Baseline(benchmark::State &state) { run(state, 10); }
void BM_ProxiesPage1000(benchmark::State &state) { run(state, 1000); }
void BM_ProxiesPage5000OneGroup(benchmark::State &state) { run(state, 5000); }

BENCHMARK(BM_ProxiesPage10Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProxiesPage1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ProxiesPage5000OneGroup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

// kPage binds Theme.measure and run() installs no Theme itself, hence the themed option.
int main(int argc, char **argv) { return bench::runOnDisplay(argc, argv, "bench_proxies_page", {.themed = true}); }
