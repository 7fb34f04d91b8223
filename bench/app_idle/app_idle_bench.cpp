// The real application at rest, beside a bare Qt Quick window of the same
// size in the same run, each a process of its own under the benchmark's
// display with the frame probe preloaded (frame_probe.cpp: it counts the
// frames presented and notes the first map, without changing the program):
// - map_ms: from launch to the window's map; first_frame_ms to its first
//   frame;
// - frames_10s: frames presented over 10 s once settled (12 s after the
//   core started: the core pulse's first beats are over), then frames and
//   cpu_s (user + system, every thread) over ORBELITH_BENCH_IDLE_SECONDS
//   (default 60) from there;
// - rss_mib 20 s after the map, rss_end_mib at the end.
// The application shows the dashboard (its first window is 450 wide
// without a window manager: the phone layout, whose default list holds
// no card with a view yet; `…WithCards` stores one that has); with the
// proxy running it reads the traffic once a second (the stand-in core
// answers each read).
// Run under xvfb-run; `orbelith_bench_app_idle --bare-window` is the
// baseline's own process.
#include "bench/app_launch.h"
#include "bench/app_resident_memory.h"
#include "bench/bench_main.h"
#include "bench/frame_probe.h"
#include "bench/frame_record.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int64_t nowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// User and system CPU seconds of a process (every thread), from /proc.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis: state is field 3,
    // utime 14, stime 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// The shared record of one measured process.
class ProbeFile {
public:
    ProbeFile() {
        file_.open();
        file_.resize(sizeof(FrameProbe));
        void *area = ::mmap(nullptr, sizeof(FrameProbe), PROT_READ | PROT_WRITE, MAP_SHARED, file_.handle(), 0);
        record_ = area == MAP_FAILED ? nullptr : static_cast<FrameProbe *>(area);
    }
    ~ProbeFile() {
        if (record_)
            ::munmap(record_, sizeof(FrameProbe));
    }
    const FrameProbe *record() const { return record_; }

    QProcessEnvironment preloadedInto(QProcessEnvironment env) const {
        env.insert("LD_PRELOAD", QStringLiteral(ORBELITH_FRAME_PROBE_LIBRARY));
        env.insert("ORBELITH_FRAME_PROBE", file_.fileName());
        return env;
    }

private:
    QTemporaryFile file_;
    FrameProbe *record_ = nullptr;
};

bool wait(const std::function<bool()> &done, int ms) { return bench::spinUntil(done, ms); }
void pause(int ms) {
    bench::spinUntil([] { return false; }, ms);
}

struct Figures {
    double mapMs = 0;
    double firstFrameMs = 0;
    double frames10s = 0;
    double frames = 0;
    double cpuSeconds = 0;
    double rssMiB = 0;
    double rssEndMiB = 0;
};

// Measures a started process whose launch began at `launched`; `ready`
// says when it has come up (the core started, for the application).
std::optional<Figures> measure(QProcess &process, const ProbeFile &probe, int64_t launched,
                               const std::function<bool()> &ready) {
    const FrameProbe *record = probe.record();
    if (!record || !wait([&] { return record->firstSwapNs.load() != 0; }, 30000) || !wait(ready, 30000))
        return std::nullopt;
    Figures f;
    f.mapMs = double(record->firstMapNs.load() - launched) / 1e6;
    f.firstFrameMs = double(record->firstSwapNs.load() - launched) / 1e6;
    const int64_t mapped = record->firstMapNs.load();
    pause(12000);
    const int seconds = qEnvironmentVariableIsSet("ORBELITH_BENCH_IDLE_SECONDS")
                            ? std::max(10, qEnvironmentVariableIntValue("ORBELITH_BENCH_IDLE_SECONDS"))
                            : 60;
    const qint64 pid = process.processId();
    const int64_t swaps = record->swaps.load();
    const double cpu = cpuSeconds(pid);
    pause(10000);
    f.frames10s = double(record->swaps.load() - swaps);
    const int64_t end = nowNs() + int64_t(seconds - 10) * 1000000000;
    while (nowNs() < end) {
        if (f.rssMiB == 0 && nowNs() - mapped >= 20000000000LL)
            f.rssMiB = bench::residentMiB(pid);
        pause(200);
    }
    f.frames = double(record->swaps.load() - swaps);
    f.cpuSeconds = cpuSeconds(pid) - cpu;
    if (f.rssMiB == 0)
        f.rssMiB = bench::residentMiB(pid);
    f.rssEndMiB = bench::residentMiB(pid);
    return f;
}

void report(benchmark::State &state, const char *prefix, const Figures &f) {
    const std::string p(prefix);
    state.counters[p + "map_ms"] = f.mapMs;
    state.counters[p + "first_frame_ms"] = f.firstFrameMs;
    state.counters[p + "frames_10s"] = f.frames10s;
    state.counters[p + "frames"] = f.frames;
    state.counters[p + "cpu_s"] = f.cpuSeconds;
    state.counters[p + "rss_mib"] = f.rssMiB;
    state.counters[p + "rss_end_mib"] = f.rssEndMiB;
}

std::optional<Figures> measureBareWindow() {
    ProbeFile probe;
    QProcess bare;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QSG_RENDER_LOOP");
    bare.setProcessEnvironment(probe.preloadedInto(env));
    const int64_t launched = nowNs();
    bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-window")});
    auto figures = measure(bare, probe, launched, [] { return true; });
    bare.kill();
    bare.waitForFinished(5000);
    return figures;
}

std::optional<Figures> measureApp(const QByteArray &config) {
    bench::AppHome home(config);
    ProbeFile probe;
    QProcess app;
    const int64_t launched = nowNs();
    home.start(app, {}, probe.preloadedInto(home.environment()));
    auto figures = measure(app, probe, launched, [&] { return home.log().contains("core started\n"); });
    if (!figures)
        std::fprintf(stderr, "%s\n", qPrintable(home.log().right(3000)));
    app.terminate();
    app.waitForFinished(10000);
    return figures;
}

void run(benchmark::State &state, const QByteArray &config) {
    for (auto _ : state) {
        const std::optional<Figures> bare = measureBareWindow();
        const std::optional<Figures> app = measureApp(config);
        if (!bare || !app) {
            state.SkipWithError("a window did not come up");
            return;
        }
        report(state, "bare_", *bare);
        report(state, "app_", *app);
        state.counters["map_ratio"] = app->mapMs / std::max(1.0, bare->mapMs);
        state.counters["rss_ratio"] = app->rssMiB / std::max(1.0, bare->rssMiB);
        state.counters["cpu_ratio"] = app->cpuSeconds / std::max(0.01, bare->cpuSeconds);
    }
}

// The dashboard with nothing changing (the proxy off).
void BM_IdleDashboard(benchmark::State &state) { run(state, R"({\"patchClashConfig\":{\"tun\":{\"enable\":false}}})"); }
// The proxy switched on at launch: the traffic read once a second.
void BM_IdleDashboardProxyRunning(benchmark::State &state) {
    run(state, R"({\"appSettingProps\":{\"autoRun\":true},\"patchClashConfig\":{\"tun\":{\"enable\":false}}})");
}

// The first window (450 wide without a window manager: the phone layout)
// with a chosen list of cards that have views, so the page shows cards.
void BM_IdleDashboardWithCards(benchmark::State &state) {
    run(state, R"({\"appSettingProps\":{\"dashboardWidgets\":[\"networkSpeed\",\"outboundMode\",)"
               R"(\"networkTakeover\",\"intranetIp\",\"memoryInfo\"],\"dashboardWidgetsChosen\":true},)"
               R"(\"patchClashConfig\":{\"tun\":{\"enable\":false}}})");
}

BENCHMARK(BM_IdleDashboard)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_IdleDashboardProxyRunning)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_IdleDashboardWithCards)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The baseline: a bare Qt Quick window of the application's size.
int bareWindow(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 1100; height: 720; visible: true; color: \"#f8f9ff\" }");
    return app.exec();
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0)
        return bareWindow(argc, argv);
    return bench::runOnDisplay(argc, argv, "bench_app_idle", {.basicLoop = false});
}
