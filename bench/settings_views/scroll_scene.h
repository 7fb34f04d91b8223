#pragma once

// A settings page scrolled in a window of the phone's width: the state it
// reads (a stand-in core's container, installed for the bindings) and the
// run that scrolls a named list 300 frames of 11 px, down and back,
// recording each frame's work (from its start to its swap) and RSS at the
// end. Needs a display (run under xvfb-run; llvmpipe there).

#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "bench/scene.h"
#include "bench/stand_in_store.h"

#include <memory>

namespace settings_scroll {

using Store = bench::StandInStore;

// The rows the list showed; `rows` is set to their count.
inline void run(benchmark::State &state, const QByteArray &qml, const QString &listName, int *rows = nullptr) {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root = bench::placeScene(engine, qml, window, QSize(420, 720));
    bench::FrameStepper stepper(window);
    window.show();
    bench::waitUntil([] { return false; }, 1000);
    QQuickItem *list = bench::itemNamed(root.get(), listName);
    if (!list || list->property("count").toInt() == 0)
        qFatal("the list shows no rows");
    const int rowCount = list->property("count").toInt();
    if (rows)
        *rows = rowCount;
    bench::FrameRecord frames(&window, [] { return true; });
    for (auto _ : state)
        bench::scrollThereAndBack(stepper, list, 11.0);
    frames.report(state);
    state.counters["work_p50_ms"] = bench::FrameRecord::percentile(frames.work, 0.5);
    state.counters["work_p99_ms"] = bench::FrameRecord::percentile(frames.work, 0.99);
    state.counters["rows"] = rowCount;
    state.counters["rss_mib"] = bench::residentMiB();
}

} // namespace settings_scroll
