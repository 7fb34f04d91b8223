// Frame times of the editor's render item on the 10 MB, 100,000-line YAML
// (and a 100,000-character line), in a 1000 x 700 window: a cold viewport
// (rows never rasterised), a warm one (rows cached), page scrolling,
// horizontal scrolling along the long line, re-wrapping after a resize, and
// the latency of a typed character (in the middle of the YAML and at the end
// of a 1 MB line).
// Each iteration changes the view and waits until a frame synchronised
// after the change has been swapped; p50 and p99 of those waits are
// reported. Needs a display (run under xvfb-run; llvmpipe there).
#include "bench/bench_main.h"
#include "nimbrel/bridge/nimbrel_lib.h"
#include "quillet/code_area/code_field_item.h"
#include "quillet/completion/editor_completion_source.h"
#include "quillet/controller.h"
#include "tests/support/async.h"
#include "veltrin/ui/fonts.h"
#include "yaml_text.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <random>

using namespace quillet;

namespace {

EditorTheme benchTheme() {
    EditorTheme theme;
    TextStyle root;
    root.color = QColor(0x24292E);
    root.backgroundColor = QColor(Qt::white);
    theme.insert("root", root);
    for (auto [name, rgb] : {std::pair{"attr", 0x005CC5},
                             {"string", 0x032F62},
                             {"number", 0x005CC5},
                             {"literal", 0xD73A49},
                             {"comment", 0x6A737D},
                             {"bullet", 0xE36209},
                             {"punctuation", 0x6F42C1}}) {
        TextStyle style;
        style.color = QColor::fromRgb(rgb);
        theme.insert(name, style);
    }
    return theme;
}

struct Field {
    QuilletController controller;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    CodeFieldItem *item = nullptr;
    std::atomic<int> syncs{0};
    std::atomic<int> swappedSync{0};
    int target = 0;
    QEventLoop *waiting = nullptr;

    explicit Field(const QByteArray &text, bool wrap = false) {
        QuilletDocument doc = veltrin::test::await(QuilletDocument::fromUtf8(text));
        controller.load(doc);
        doc.dispose();
        item = new CodeFieldItem(window->contentItem());
        item->setSize(QSizeF(1000, 700));
        item->setController(&controller);
        TextStyle style;
        style.fontFamily = QStringLiteral("JetBrainsMono");
        style.fontSize = 14;
        item->setTextStyle(style);
        item->setEditorTheme(benchTheme());
        item->setLanguage(Language::yaml);
        item->setLineWrap(wrap);
        QObject::connect(
            window.get(), &QQuickWindow::beforeSynchronizing, window.get(), [this] { ++syncs; }, Qt::DirectConnection);
        QObject::connect(
            window.get(), &QQuickWindow::frameSwapped, window.get(), [this] { swappedSync = syncs.load(); },
            Qt::DirectConnection);
        QObject::connect(
            window.get(), &QQuickWindow::frameSwapped, item,
            [this] {
                if (waiting && swappedSync.load() > target)
                    waiting->quit();
            },
            Qt::QueuedConnection);
        window->resize(1000, 700);
        window->show();
        for (int i = 0; i < 5; ++i)
            frame([] {});
    }

    // Applies the change and waits for a frame synchronised after it to be
    // swapped; the wall time in milliseconds.
    double frame(const std::function<void()> &change) {
        QElapsedTimer timer;
        timer.start();
        change();
        target = syncs.load();
        QEventLoop loop;
        waiting = &loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        item->update();
        if (swappedSync.load() <= target)
            loop.exec();
        waiting = nullptr;
        return double(timer.nsecsElapsed()) / 1e6;
    }
};

Field &yamlField() {
    // Never destroyed: it outlives the application object.
    static Field *field = new Field(QByteArray::fromStdString(bench::yamlText(10 * 1000 * 1000)));
    return *field;
}

// CPU time of the whole process (every thread, llvmpipe's included), ms.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void report(benchmark::State &state, std::vector<double> times, const Field &field, quint64 rowsBefore,
            double cpuBefore) {
    // On a shared machine the wall time follows the load and the frame
    // pacing; the CPU a frame costs over all threads follows the work.
    state.counters["cpu_ms"] = (processCpuMs() - cpuBefore) / double(std::max<size_t>(1, times.size()));
    std::sort(times.begin(), times.end());
    if (times.empty())
        return;
    auto at = [&times](double q) { return times[std::min(times.size() - 1, size_t(q * double(times.size())))]; };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["rows_per_frame"] =
        double(field.item->stats().rasterisedRows - rowsBefore) / double(std::max<size_t>(1, times.size()));
    state.counters["cache_MiB"] = double(field.item->stats().cacheBytes) / (1024.0 * 1024.0);
}

// A far, never painted part of the document in every frame.
void BM_ColdViewport(benchmark::State &state) {
    Field &f = yamlField();
    std::mt19937 random(11);
    std::vector<double> times;
    const quint64 rows = f.item->stats().rasterisedRows;
    const double cpu = processCpuMs();
    for (auto _ : state) {
        const double y = double(random() % 1000000) / 1000000.0 * f.item->maxContentY();
        times.push_back(f.frame([&] { f.item->setContentY(y); }));
    }
    report(state, times, f, rows, cpu);
}

// Two cached views in turn: no row is rasterised again.
void BM_WarmViewport(benchmark::State &state) {
    Field &f = yamlField();
    const double a = f.item->maxContentY() / 3;
    f.frame([&] { f.item->setContentY(a); });
    f.frame([&] { f.item->setContentY(a + 350); });
    std::vector<double> times;
    const quint64 rows = f.item->stats().rasterisedRows;
    const double cpu = processCpuMs();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        times.push_back(f.frame([&] { f.item->setContentY(flip ? a : a + 350); }));
    }
    report(state, times, f, rows, cpu);
}

// One page down per frame from the top.
void BM_PageScroll(benchmark::State &state) {
    Field &f = yamlField();
    f.frame([&] { f.item->setContentY(0); });
    std::vector<double> times;
    const quint64 rows = f.item->stats().rasterisedRows;
    const double cpu = processCpuMs();
    for (auto _ : state)
        times.push_back(f.frame([&] { f.item->setContentY(f.item->contentY() + f.item->height()); }));
    report(state, times, f, rows, cpu);
}

// 200 pixels to the right per frame along a 100,000-character line.
void BM_HorizontalLongLine(benchmark::State &state) {
    std::string text = bench::yamlText(2000);
    text += "\nlong: \"";
    for (int i = 0; i < 100000; ++i)
        text += char('a' + i % 26);
    text += "\"\n";
    text += bench::yamlText(2000);
    static Field *field = new Field(QByteArray::fromStdString(text));
    Field &f = *field;
    f.item->renderer()->showWholeLines();
    std::vector<double> times;
    const quint64 rows = f.item->stats().rasterisedRows;
    const double cpu = processCpuMs();
    for (auto _ : state) {
        times.push_back(f.frame([&] {
            const double next = f.item->contentX() + 200;
            f.item->setContentX(next >= f.item->maxContentX() ? 0 : next);
        }));
    }
    report(state, times, f, rows, cpu);
}

// The window's width changes and the new wrap width applies (the item's
// 150 ms quiet period skipped): every line in view re-wraps.
void BM_RewrapOnResize(benchmark::State &state) {
    static Field *field = new Field(QByteArray::fromStdString(bench::yamlText(10 * 1000 * 1000)), true);
    Field &f = *field;
    f.frame([&] { f.item->setContentY(f.item->maxContentY() / 2); });
    std::vector<double> times;
    const quint64 rows = f.item->stats().rasterisedRows;
    const double cpu = processCpuMs();
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        times.push_back(f.frame([&] {
            f.item->setWidth(narrow ? 600 : 1000);
            f.item->layoutAndPaintNow();
            if (auto width = f.item->renderer()->pendingWrapWidth())
                f.item->renderer()->applyWrapWidth(*width);
        }));
    }
    report(state, times, f, rows, cpu);
}

// A typed character, from the key event to the swap of a frame that shows
// it: in the middle of the 10 MB YAML, and at the end of a 1 MB line.
void typeInto(benchmark::State &state, Field &f, qint64 caret, bool awaitCompletion = false) {
    f.controller.setSelection(Selection::collapsed(caret));
    f.item->forceActiveFocus();
    f.frame([&] { f.item->ensureCaretVisible(); });
    std::vector<double> times;
    std::vector<double> completion;
    int shown = 0;
    const quint64 rows = f.item->stats().rasterisedRows;
    const double cpu = processCpuMs();
    int i = 0;
    for (auto _ : state) {
        const QString text(awaitCompletion ? QChar(u'm') : QChar(u'a' + i++ % 26));
        const int key = awaitCompletion ? int(Qt::Key_M) : Qt::Key_A + (i % 26);
        times.push_back(f.frame([&] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(f.item, &press);
        }));
        // With completion on, its run after the pause shows the list before
        // the next key: from the key's frame to the list, less the pause.
        if (awaitCompletion) {
            QElapsedTimer run;
            run.start();
            veltrin::test::spinUntil([&] { return !f.controller.completionPending(); });
            completion.push_back(double(run.nsecsElapsed()) / 1e6);
            shown += f.controller.suggestions().has_value() ? 1 : 0;
            // The same key again at the same place next time.
            f.controller.backspace();
            veltrin::test::spinUntil([&] { return !f.controller.completionPending(); });
        }
    }
    report(state, times, f, rows, cpu);
    if (!completion.empty()) {
        std::sort(completion.begin(), completion.end());
        state.counters["list_after_frame_p50_ms"] = completion[completion.size() / 2];
        state.counters["list_after_frame_p99_ms"] =
            completion[std::min(completion.size() - 1, size_t(0.99 * double(completion.size())))];
        state.counters["lists_shown"] = shown;
    }
}

// A typed key beside its baseline in the same run: each iteration a key in
// the middle of the YAML, then a frame of the same field at the same place
// with nothing changed (the item only asks for a frame). p50/p99 are the
// keys', idle_p50/idle_p99 the idle frames', key_per_idle their ratio.
void BM_TypedAgainstIdleInTheMiddleOfTheYaml(benchmark::State &state) {
    Field &f = yamlField();
    const qint64 line = f.controller.lineCount() / 3;
    f.controller.setSelection(Selection::collapsed(f.controller.lineEndOffset(line)));
    f.item->forceActiveFocus();
    f.frame([&] { f.item->ensureCaretVisible(); });
    std::vector<double> keys;
    std::vector<double> idle;
    const quint64 rows = f.item->stats().rasterisedRows;
    const double cpu = processCpuMs();
    int i = 0;
    for (auto _ : state) {
        const QString text(QChar(u'a' + i % 26));
        const int key = Qt::Key_A + (i++ % 26);
        keys.push_back(f.frame([&] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(f.item, &press);
        }));
        idle.push_back(f.frame([] {}));
    }
    std::sort(idle.begin(), idle.end());
    const double idleP50 = idle.empty() ? 0 : idle[idle.size() / 2];
    report(state, keys, f, rows, cpu);
    if (!idle.empty()) {
        state.counters["idle_p50_ms"] = idleP50;
        state.counters["idle_p99_ms"] = idle[std::min(idle.size() - 1, size_t(0.99 * double(idle.size())))];
        state.counters["key_per_idle"] = state.counters["p50_ms"] / std::max(idleP50, 1e-3);
    }
}

void BM_TypeInTheMiddleOfTheYaml(benchmark::State &state) {
    Field &f = yamlField();
    const qint64 line = f.controller.lineCount() / 2;
    typeInto(state, f, f.controller.lineEndOffset(line));
}

// The same with the configuration's completion on (the YAML source and the
// document's words): "m" typed on a new root line in the middle of the
// document, the list of root keys shown after the pause, the letter taken
// back (untimed) before the next key.
void BM_TypeInTheMiddleOfTheYamlWithCompletion(benchmark::State &state) {
    static Field *field = new Field(QByteArray::fromStdString(bench::yamlText(10 * 1000 * 1000)));
    Field &f = *field;
    f.controller.setWordCompletionEnabled(true);
    f.controller.setCompletionSource(editorCompletionSource(Language::yaml, EditorSchema::config));
    const qint64 start = f.controller.getLineStartOffset(f.controller.lineCount() / 2);
    f.controller.setSelection(Selection::collapsed(start));
    f.controller.typeText(QStringLiteral("\n"));
    typeInto(state, f, start, true);
}

void BM_TypeAtTheEndOfAOneMegabyteLine(benchmark::State &state) {
    std::string text = "long: \"";
    for (int i = 0; i < 1000 * 1000; ++i)
        text += char('a' + i % 26);
    static Field *field = new Field(QByteArray::fromStdString(text));
    typeInto(state, *field, field->controller.length());
}

} // namespace

BENCHMARK(BM_ColdViewport)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmViewport)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageScroll)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HorizontalLongLine)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewrapOnResize)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeInTheMiddleOfTheYaml)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedAgainstIdleInTheMiddleOfTheYaml)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeInTheMiddleOfTheYamlWithCompletion)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAtTheEndOfAOneMegabyteLine)->Iterations(300)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    veltrin::registerAppFonts();
    auto init = []() -> QCoro::Task<bool> {
        auto pendingInit = veltrin::NimbrelLib::instance().init();
        co_await pendingInit;
        co_return true;
    };
    veltrin::test::await(init());
    return bench::runBenchmarks(argc, argv);
}
