// The editor engine on a 10 MB, 100,000-line YAML through the real native
// library: a keystroke (typing into the line buffer), the modified check,
// the 100 ms flush into the rope, and the per-line queries of layout.
#include "bench/bench_main.h"
#include "nimbrel/bridge/nimbrel_lib.h"
#include "quillet/controller.h"
#include "tests/support/async.h"
#include "yaml_text.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <memory>
#include <random>

using namespace quillet;

namespace {

struct Editor {
    UndoRedoController history;
    QuilletController controller;
};

Editor &editor() {
    static std::unique_ptr<Editor> e = [] {
        auto made = std::make_unique<Editor>();
        std::string yaml = bench::yamlText(10 * 1000 * 1000);
        QuilletDocument doc = veltrin::test::await(QuilletDocument::fromUtf8(QByteArray::fromStdString(yaml)));
        made->controller.insertSpaces = true;
        made->controller.tabSize = 2;
        made->controller.setUndoController(&made->history);
        made->controller.load(doc);
        doc.dispose();
        return made;
    }();
    return *e;
}

// Types one character and deletes it again in the middle of the document
// (two keystrokes per iteration); the line buffer absorbs both.
void BM_ControllerKeystroke(benchmark::State &state) {
    QuilletController &c = editor().controller;
    const qint64 line = c.lineCount() / 2;
    c.setSelection(Selection::collapsed(c.getLineStartOffset(line) + 4));
    for (auto _ : state) {
        c.typeText(QStringLiteral("x"));
        c.backspace();
    }
    c.flushBuffer();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
    state.counters["lines"] = static_cast<double>(c.lineCount());
}
BENCHMARK(BM_ControllerKeystroke);

// A keystroke followed by the modified check the title bar makes.
void BM_ControllerKeystrokeAndIsModified(benchmark::State &state) {
    QuilletController &c = editor().controller;
    const qint64 line = c.lineCount() / 3;
    c.setSelection(Selection::collapsed(c.getLineStartOffset(line) + 2));
    bool modified = false;
    for (auto _ : state) {
        c.typeText(QStringLiteral("y"));
        modified ^= c.isModified();
        c.backspace();
        modified ^= c.isModified();
    }
    c.flushBuffer();
    benchmark::DoNotOptimize(modified);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_ControllerKeystrokeAndIsModified);

// The flush that writes the buffered line into the rope (timed alone).
void BM_ControllerFlush(benchmark::State &state) {
    QuilletController &c = editor().controller;
    std::mt19937_64 rng(3);
    for (auto _ : state) {
        const qint64 line = static_cast<qint64>(rng() % static_cast<quint64>(c.lineCount()));
        c.setSelection(Selection::collapsed(c.getLineStartOffset(line)));
        c.typeText(QStringLiteral("z"));
        auto start = std::chrono::steady_clock::now();
        c.flushBuffer();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_ControllerFlush)->UseManualTime();

// Per-line queries as layout and paint make them.
void BM_ControllerLineQueries(benchmark::State &state) {
    QuilletController &c = editor().controller;
    std::mt19937_64 rng(5);
    const qint64 lines = c.lineCount();
    for (auto _ : state) {
        const qint64 line = static_cast<qint64>(rng() % static_cast<quint64>(lines));
        const qint64 start = c.getLineStartOffset(line);
        benchmark::DoNotOptimize(c.getLineText(line));
        benchmark::DoNotOptimize(c.getLineAtOffset(start + 1));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 3);
}
BENCHMARK(BM_ControllerLineQueries);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    auto init = []() -> QCoro::Task<bool> {
        auto pendingInit = veltrin::NimbrelLib::instance().init();
        co_await pendingInit;
        co_return true;
    };
    veltrin::test::await(init());
    return bench::runBenchmarks(argc, argv);
}
