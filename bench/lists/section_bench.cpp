// A collapsible section of 5,000 rows in a page's scroll view (480 x 720):
// unfold it to rest, scroll 300 frames of 37 px down through the rows, fold
// it to rest, all on the window's animation clock at wall time. Per frame
// the work (from the frame's start to its swap, the basic render loop);
// the rows alive when unfolded and at most. The same run measures the
// earlier section, a column of every row from a Repeater (the baseline),
// beside the section of the kit, a list that builds only the rows in view.
// Needs a display (run under xvfb-run; llvmpipe there).
#include "bench/bench_main.h"
#include "bench/frame_record.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <memory>

namespace {

// The baseline: the section's body as a column of every row (the header
// reduced to its toggle), the unfold building the rows that fit and the
// rest building them all again.
const char *const kColumnSection = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Lists
Column {
    id: section
    property int count: 0
    property Component delegate: null
    property bool expanded: false
    readonly property real windowHeight: Window.window ? Window.window.height : 900
    readonly property real size: EntryMath.unfoldCurve(fold.value, fold.reversing)
    readonly property bool moving: fold.running
    readonly property int builtCount: moving ? EntryMath.unfoldingCount(windowHeight, count) : (fold.value >= 1 ? count : 0)
    function toggle() { expanded = !expanded; }
    onExpandedChanged: expanded ? fold.forward() : fold.reverse()
    Controller { id: fold; duration: 240 }
    Item { width: section.width; height: 56 }
    Item {
        width: section.width
        height: section.moving ? rowsColumn.height * section.size : (fold.value >= 1 ? rowsColumn.height : 0)
        clip: section.moving
        Column {
            id: rowsColumn
            width: parent.width
            Repeater {
                model: Array.from({ length: section.builtCount }, (_, i) => ({ index: i, section: section }))
                delegate: Item {
                    id: entry
                    required property var modelData
                    readonly property var section: modelData.section
                    readonly property int entryIndex: modelData.index
                    objectName: "entry:" + entryIndex
                    width: section.width
                    height: rowLoader.implicitHeight
                    opacity: section.moving ? EntryMath.unfoldOpacity(EntryMath.visibleCount(section.windowHeight, section.count), entryIndex, section.size) : 1
                    ItemPositionProvider.position: BuildContextExtension.itemPosition(entryIndex, section.count)
                    transform: Translate { y: entry.section.moving ? EntryMath.unfoldOffset(entry.entryIndex, entry.section.size) * entry.height : 0 }
                    Loader { id: rowLoader; width: parent.width; sourceComponent: entry.section.delegate }
                }
            }
        }
    }
}
)";

// ColumnSection resolves without an import because its file is written to the same directory as
// the page. The Loader builds just one of the two sections, both given the same 5,000 rows of the
// same 48 px delegate, so the runs differ only in how the section builds them.
const char *const kPage = R"(
import QtQuick
import Veltrin.Lists
Flickable {
    property bool columnBaseline: false
    width: 480; height: 720
    contentWidth: 480; contentHeight: column.height
    property Component row: Component {
        Rectangle {
            implicitHeight: 48
            color: "#f4f4f8"
            Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Proxy"; textFormat: Text.PlainText }
        }
    }
    Column {
        id: column
        width: 480
        Rectangle { width: 480; height: 120; color: "#e0e0e8" }
        Loader {
            objectName: "section"
            width: 480
            sourceComponent: columnBaseline ? columnSection : listSection
        }
    }
    property Component columnSection: Component { ColumnSection { width: 480; count: 5000; delegate: row } }
    property Component listSection: Component { CollapsibleSection { width: 480; title: "Proxies"; count: 5000; delegate: row } }
}
)";

// Counts built rows, not visible ones: an entry that is clipped, transparent or scrolled away
// still counts as long as it is in the item tree. The walk covers the whole subtree, including the
// item passed in, and recognises rows by their object name alone, so a section whose rows lack the
// "entry:" prefix would report zero.
int rowsAlive(QQuickItem *item) {
    int rows = item->objectName().startsWith(QLatin1String("entry:")) ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        rows += rowsAlive(child);
    return rows;
}

// The directory is declared first so that it is removed last, after the engine that loaded the QML
// from it. The frame record comes after the window it watches and so is destroyed before it. The
// section pointer is borrowed from the Loader inside root.
struct Scene {
    QTemporaryDir dir;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    QQuickItem *section = nullptr;
    std::unique_ptr<bench::FrameRecord> frames;
    int swapped = 0;
    int alivePeak = 0;

    explicit Scene(bool baseline) {
        // Both files must be on disk before the component loads, since the page looks up
        // ColumnSection there. Each QFile closes at the end of its pass, which flushes the text.
        for (const auto &[name, text] :
             {std::pair{"ColumnSection.qml", kColumnSection}, std::pair{"Page.qml", kPage}}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            file.open(QIODevice::WriteOnly);
            file.write(text);
        }
        QQmlComponent component(&engine, QUrl::fromLocalFile(dir.filePath(QStringLiteral("Page.qml"))));
        // A component from a local file loads synchronously, so it is either ready or failed here
        // and no wait for its status is needed.
        if (!component.isReady())
            qFatal("page: %s", qPrintable(component.errorString()));
        // The flag is given as an initial property so that it is in place when the Loader first
        // picks its component. Set after creation, it would have the list section built first and
        // then thrown away in the baseline run.
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties({{"columnBaseline", baseline}})));
        if (!root)
            qFatal("page: %s", qPrintable(component.errorString()));
        // The named object is the Loader; its item is the section itself, which has the toggle
        // function and the moving property used below.
        section = root->findChild<QQuickItem *>(QStringLiteral("section"))->property("item").value<QQuickItem *>();
        window->resize(480, 720);
        window->setColor(Qt::white);
        root->setParentItem(window->contentItem());
        // With no context object the lambda runs on the thread that emits the signal. It walks the
        // items and changes plain counters without locking, so it depends on the basic render
        // loop, where the swap happens on the GUI thread.
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] {
            ++swapped;
            alivePeak = std::max(alivePeak, rowsAlive(root.get()));
        });
        frames =
            std::make_unique<bench::FrameRecord>(window.get(), [this] { return section->property("moving").toBool(); });
        window->show();
        // The condition is never true, so this simply runs out the time limit and lets the
        // start-up frames pass.
        bench::waitUntil([] { return false; }, 200);
    }
    void frame() {
        // The counter is read before the update is requested, so a swap that comes quickly still
        // ends the wait.
        const int before = swapped;
        window->update();
        bench::waitUntil([&] { return swapped != before; });
    }
    // The first frame gives the animation a chance to start before its state is polled. The last
    // one draws the section at rest, which matters for the baseline: it builds its full set of
    // rows only once the unfold has ended, so that cost and the row peak fall at the very end.
    void toggleToRest() {
        QMetaObject::invokeMethod(section, "toggle");
        frame();
        bench::waitUntil([this] { return !section->property("moving").toBool(); }, 10000);
        frame();
    }
};

void run(benchmark::State &state, bool baseline) {
    Scene scene(baseline);
    // Drops the frames recorded while the page was starting up, so the percentiles cover only the
    // unfold, scroll and fold.
    scene.frames->clear();
    int aliveOpen = 0;
    for (auto _ : state) {
        scene.toggleToRest();
        aliveOpen = rowsAlive(scene.root.get());
        // The last step puts contentY at 300 * 37 = 11,100 px, about 231 rows of 48 px down. The
        // unfolded page is some 240,000 px high, so the scroll never reaches its end.
        for (int i = 1; i <= 300; ++i) {
            scene.root->setProperty("contentY", i * 37.0);
            scene.frame();
        }
        // Back to the top before folding, so the fold starts from the same view as the unfold.
        // Folded, the page is far shorter than the scrolled offset.
        scene.root->setProperty("contentY", 0.0);
        scene.frame();
        scene.toggleToRest();
    }
    scene.frames->report(state);
    // The median shows the usual frame and the 99th percentile the slow ones. Moving frames get
    // their own figure because the 300 scroll frames would otherwise outweigh the few of the
    // animation.
    state.counters["work_p50_ms"] = bench::FrameRecord::percentile(scene.frames->work, 0.5);
    state.counters["work_p99_ms"] = bench::FrameRecord::percentile(scene.frames->work, 0.99);
    state.counters["moving_p99_ms"] = bench::FrameRecord::percentile(scene.frames->moving, 0.99);
    state.counters["rows_alive_open"] = aliveOpen;
    state.counters["rows_alive_peak"] = scene.alivePeak;
}

void BM_Section5000RowsColumnBaseline(benchmark::State &state) { run(state, true); }
void BM_Section5000RowsInViewOnly(benchmark::State &state) { run(state, false); }

// One iteration already holds over 300 frames, and the results of interest are the counters. Real
// time is used because the run mostly waits for frames and for the animation, which CPU time would
// not show.
BENCHMARK(BM_Section5000RowsColumnBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Section5000RowsInViewOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) { return bench::runOnDisplay(argc, argv, "bench_lists_section", {.themed = true}); }
