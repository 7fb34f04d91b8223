// A page of the frame at scale: CommonScaffold with a search and seven
// actions over a ListView of 5,000 rows with its scrollbar, in a real
// window (Xvfb, llvmpipe). One iteration is one frame, waited for until
// swapped: while the search morphs (opened again as soon as it closed,
// closed as soon as it settled open) and while the list scrolls 7.3 px a
// frame under the floating bar.
#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "veltrin/scaffold/scaffold_state.h"
#include "veltrin/scaffold/search_motion.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

namespace {

// One window and one QML page are built once in main and shared by both benchmarks through a
// global pointer, so whatever one run leaves behind, such as an open search or a scroll position,
// is what the next one finds. Each iteration changes the page and then blocks in frame() until the
// window's swap count moves. The frame record is cleared when a run starts and reported when it
// ends, so the setup frames stay out of the figures.
const char *const kPage = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Scaffold
Item {
    width: 480; height: 720
    ViewScope.isMobile: false
    CommonScaffold {
        objectName: "scaffold"
        anchors.fill: parent
        title: "Requests"
        actions: [0, 1, 2, 3, 4, 5, 6].map(i => ({ glyph: Glyphs.named("refresh"), tooltip: "action " + i, onPressed: function() {} }))
        searchHandler: function(text) {}
        ListView {
            id: list
            objectName: "list"
            anchors.fill: parent
            topMargin: 72
            model: 5000
            reuseItems: true
            delegate: Item {
                required property int index
                width: 480; height: 44
                Text { x: 20; anchors.verticalCenter: parent.verticalCenter; text: "Row " + index; color: Theme.onSurface }
            }
        }
        FloatingScrollbar { anchors.fill: list; target: list; hint: function(p) { return Math.round(p * 5000) + " / 5000" } }
    }
}
)";

// Members are destroyed in reverse order: the frame record goes before the window it was given,
// and the page's items before both the window and the engine that created them. The raw pointers
// point into the tree that root owns.
struct Page {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    QQuickItem *scaffold = nullptr;
    QQuickItem *list = nullptr;
    veltrin::scaffold::ScaffoldState *state = nullptr;
    veltrin::scaffold::SearchMotion *motion = nullptr;
    int swapped = 0;
    std::unique_ptr<bench::FrameRecord> frames;

    Page() {
        window->resize(480, 720);
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++swapped; });
        frames = std::make_unique<bench::FrameRecord>(window.get(), [] { return true; });
        QQmlComponent component(&engine);
        component.setData(kPage, QUrl(QStringLiteral("qrc:/bench/Page.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("page: %s", qPrintable(component.errorString()));
        }
        // This sets only the visual parent; root still owns the item. The constructor then shows
        // the window and waits for one swap, so a benchmark starts with a page that has already
        // been drawn.
        root->setParentItem(window->contentItem());
        scaffold = root->findChild<QQuickItem *>(QStringLiteral("scaffold"));
        list = root->findChild<QQuickItem *>(QStringLiteral("list"));
        state = root->findChild<veltrin::scaffold::ScaffoldState *>();
        motion = root->findChild<veltrin::scaffold::SearchMotion *>();
        window->show();
        frame();
    }
    // The count is read before update() so that a swap arriving straight after the request still
    // ends the wait.
    void frame() {
        const int before = swapped;
        window->update();
        bench::waitUntil([&] { return swapped != before; });
    }
};

Page *page = nullptr;

void BM_SearchMorph(benchmark::State &state) {
    page->frames->clear();
    for (auto _ : state) {
        // A toggle is sent only when no morph is running; other iterations just draw the next
        // step. The direction comes from the page's current state, since an earlier run may have
        // ended with the search open.
        if (!page->motion->running()) {
            if (page->state->searchOpen()) {
                QMetaObject::invokeMethod(page->scaffold, "exitAppBarLayer");
            } else {
                QMetaObject::invokeMethod(page->scaffold, "toSearch");
            }
        }
        page->frame();
    }
    page->frames->report(state);
}

void BM_ScrollUnderTheBar(benchmark::State &state) {
    // The search benchmark is registered first and can leave the search open.
    if (page->state->searchOpen()) {
        QMetaObject::invokeMethod(page->scaffold, "exitAppBarLayer");
    }
    page->frames->clear();
    // The list's top margin is 72, so its topmost contentY is -72, not 0. The first frame is drawn
    // at -64.7, and passing the end jumps back to -72.
    double y = -72;
    const double end = page->list->property("contentHeight").toDouble() - page->list->height();
    for (auto _ : state) {
        y += 7.3;
        if (y > end) {
            y = -72;
        }
        page->list->setProperty("contentY", y);
        page->frame();
    }
    page->frames->report(state);
}

// Frames are mostly waited for, so real time rather than CPU time decides how many iterations fill
// the three seconds.
BENCHMARK(BM_SearchMorph)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ScrollUnderTheBar)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    veltrin::ClockAnimationDriver::install();
    veltrin::Theme installed(nullptr);
    // The page's bindings read Theme, so it is installed before Page is built, and uninstalled
    // before this local object goes out of scope.
    veltrin::Theme::install(&installed);
    Page shared;
    page = &shared;
    const int code = bench::runBenchmarks(argc, argv);
    veltrin::Theme::install(nullptr);
    return code;
}
