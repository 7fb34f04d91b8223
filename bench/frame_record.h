#pragma once

// Frame times of a window under a benchmark: per frame the work (from the
// frame's start, the window's afterAnimating, to its swap; with the basic
// render loop all of it on this thread), whether something moved in it
// (`moves`, asked at the frame's start) and the interval between swaps. A
// frame whose work exceeds 16.7 ms would be dropped at 60 Hz.

#include "bench/bench_main.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

struct FrameRecord {
    QElapsedTimer clock;
    double frameStart = -1;
    double lastSwap = -1;
    std::vector<double> work;
    std::vector<double> moving;
    std::vector<double> intervals;
    bool frameMoves = false;

    FrameRecord(QQuickWindow *window, std::function<bool()> moves) {
        clock.start();
        QObject::connect(
            window, &QQuickWindow::afterAnimating, window,
            [this, moves] {
                frameStart = double(clock.nsecsElapsed()) / 1e6;
                frameMoves = moves();
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                const double now = double(clock.nsecsElapsed()) / 1e6;
                if (frameStart >= 0) {
                    work.push_back(now - frameStart);
                    if (frameMoves) {
                        moving.push_back(now - frameStart);
                    }
                }
                if (lastSwap >= 0) {
                    intervals.push_back(now - lastSwap);
                }
                lastSwap = now;
                frameStart = -1;
            },
            Qt::DirectConnection);
    }

    void clear() {
        work.clear();
        moving.clear();
        intervals.clear();
        lastSwap = -1;
    }

    static double percentile(std::vector<double> values, double p) {
        if (values.empty()) {
            return 0;
        }
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
    }

    void report(benchmark::State &state) const {
        double sum = 0;
        for (double v : work) {
            sum += v;
        }
        state.counters["frames"] = double(work.size());
        state.counters["work_mean_ms"] = work.empty() ? 0 : sum / double(work.size());
        state.counters["work_p95_ms"] = percentile(work, 0.95);
        state.counters["work_max_ms"] = work.empty() ? 0 : *std::max_element(work.begin(), work.end());
        const auto over = [](const std::vector<double> &frames) {
            return double(std::count_if(frames.begin(), frames.end(), [](double v) { return v > 1000.0 / 60; }));
        };
        state.counters["dropped"] = over(work);
        state.counters["moving_frames"] = double(moving.size());
        state.counters["moving_dropped"] = over(moving);
        state.counters["moving_max_ms"] = moving.empty() ? 0 : *std::max_element(moving.begin(), moving.end());
        state.counters["interval_p95_ms"] = percentile(intervals, 0.95);
    }
};

// Spins the event loop until `done` holds or the time is up.
inline void waitUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// A timed run's length: ORBELITH_BENCH_SECONDS, else `fallback` seconds.
inline int benchSeconds(int fallback = 20) {
    return qEnvironmentVariableIsSet("ORBELITH_BENCH_SECONDS") ? qEnvironmentVariableIntValue("ORBELITH_BENCH_SECONDS")
                                                               : fallback;
}

// Runs the event loop for `seconds`.
inline void runEventLoopFor(int seconds) {
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// The resident memory of a process (this one by default) in MiB, from
// /proc; 0 when it cannot be read.
inline double residentMiB(qint64 pid = QCoreApplication::applicationPid()) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The main of a benchmark that draws: nothing without a display; the basic
// render loop, so that every step of a frame runs on this thread and a
// frame's work is measured from its start to its swap.
// With `themed`, Qt's animations run on the animation clock and the
// application's theme is installed, as the views' own main does; without
// `basicLoop`, the platform's render loop (for figures kept from before).
struct DisplayOptions {
    bool themed = false;
    bool basicLoop = true;
};

inline int runOnDisplay(int argc, char **argv, const char *name, DisplayOptions options = {}) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "%s needs a display: run it under xvfb-run\n", name);
        return 0;
    }
    if (options.basicLoop)
        qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    if (!options.themed)
        return runBenchmarks(argc, argv);
    veltrin::ClockAnimationDriver::install();
    veltrin::Theme theme(nullptr);
    veltrin::Theme::install(&theme);
    const int status = runBenchmarks(argc, argv);
    veltrin::Theme::install(nullptr);
    return status;
}

} // namespace bench
