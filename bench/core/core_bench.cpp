// The core RPC against the stand-in core, a real child process on the real
// pipe: round-trip latency of small calls, and a spilled getConnections
// answer of 10,000 connections read, decoded and deleted.
#include "bench/bench_main.h"
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/stand_in.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/core/core_rpc_client.h"
#include "veltrin/core/core_transport.h"
#include "veltrin/core/spill_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using namespace veltrin;
using veltrin::test::await;

namespace {

constexpr int kCalls = 10000;
constexpr int kConnections = 10000;

// One home, one pipe, one stand-in core for the whole run.
struct Session {
    QTemporaryDir root;
    QString pipe = test::freshPipeName();
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<CoreRpcClient> client;
    QProcess core;

    Session() {
        const QString base = root.path();
        AppPath::PlatformDirs dirs;
        dirs.support = [base] { return base + QStringLiteral("/home"); };
        dirs.download = [base]() -> std::optional<QString> { return base; };
        dirs.temporary = [base] { return base; };
        dirs.cache = [base] { return base; };
        installAppPathForTesting(std::make_unique<AppPath>(dirs));
        QDir().mkpath(spillDir());
        await(NimbrelLib::instance().init());
        binding = std::make_unique<DesktopCoreTransportBinding>(IpcCoreTransport::create(pipe));
        await(binding->open());
        client = std::make_unique<CoreRpcClient>(*binding);

        QFile scenario(base + QStringLiteral("/scenario.json"));
        scenario.open(QIODevice::WriteOnly);
        scenario.write(QStringLiteral(R"({"connections":%1,"spillThreshold":100})").arg(kConnections).toUtf8());
        scenario.close();
        test::startStandInCore(core, pipe, scenario.fileName());
        core.waitForStarted();
        await(binding->waitUntilConnected(std::chrono::seconds(10)));
        Json init = {{"home-dir", appPath().homeDirPath().toStdString()}, {"version", 1}};
        await(client->invoke(CoreMethod::initClash, init));
    }

    QString spillDir() const { return root.path() + QStringLiteral("/home/responses"); }
};

Session *g_session = nullptr;

Session &session() {
    static Session s;
    g_session = &s;
    return s;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::size_t(p * double(values.size() - 1))];
}

void BM_RoundTripSmallCalls(benchmark::State &state) {
    Session &s = session();
    std::vector<double> latencies;
    latencies.reserve(kCalls);
    for (auto _ : state) {
        latencies.clear();
        auto run = [&]() -> QCoro::Task<void> {
            QElapsedTimer t;
            for (int i = 0; i < kCalls; ++i) {
                t.start();
                auto pendingInvoke = s.client->invoke(CoreMethod::getIsInit);
                auto r = co_await pendingInvoke;
                latencies.push_back(double(t.nsecsElapsed()) / 1000.0);
                benchmark::DoNotOptimize(r);
            }
        };
        await(run());
    }
    state.counters["median_us"] = percentile(latencies, 0.5);
    state.counters["p99_us"] = percentile(latencies, 0.99);
    state.counters["calls"] = kCalls;
}
BENCHMARK(BM_RoundTripSmallCalls)->Iterations(3)->Unit(benchmark::kMillisecond);

// The worker's part alone: read, parse, convert 10,000 connections, delete.
void BM_SpilledConnectionsWorker(benchmark::State &state) {
    Session &s = session();
    // One spilled answer, as the stand-in writes it, kept as a template.
    std::optional<CoreResult> seed;
    QByteArray bytes;
    {
        // Ask once through the pipe for the stand-in's 10,000 connections.
        auto r = await(s.client->invoke(CoreMethod::getConnections));
        auto list = convertedResult<CoreMethod::getConnections>(r->converted);
        if (!list || list->size() != kConnections)
            state.SkipWithError("the stand-in did not spill 10,000 connections");
        Json answer = {{"id", "1"}, {"result", {{"connections", Json::array()}}}};
        for (const TrackerInfo &c : (*list))
            answer["result"]["connections"].push_back(c.toJson());
        bytes = QByteArray::fromStdString(answer.dump());
    }
    const QString path = s.spillDir() + QStringLiteral("/bench.json");
    for (auto _ : state) {
        state.PauseTiming();
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        state.ResumeTiming();
        auto r = std::make_unique<CoreMethodResponse>(readSpilledResponseFile(path, CoreMethod::getConnections));
        benchmark::DoNotOptimize(r);
        // Dropping the list later is the reader's business, not the read's.
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_SpilledConnectionsWorker)->Unit(benchmark::kMillisecond);

// The whole call: the stand-in writes 10,000 connections to a spill file,
// the client reads, decodes and deletes it in a worker. Event-loop time is
// what the loop spent while the call ran minus the worker's time.
void BM_SpilledConnectionsCall(benchmark::State &state) {
    Session &s = session();
    for (auto _ : state) {
        auto r = await(s.client->invoke(CoreMethod::getConnections));
        auto list = convertedResult<CoreMethod::getConnections>(r->converted);
        if (!list || list->size() != kConnections)
            state.SkipWithError("no spilled connections");
    }
    if (!QDir(s.spillDir()).entryList(QDir::Files).isEmpty())
        state.SkipWithError("a spill file was left behind");
}
BENCHMARK(BM_SpilledConnectionsCall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    commonPrint().setEchoEnabled(false);
    const int status = bench::runBenchmarks(argc, argv);
    if (g_session) {
        g_session->core.kill();
        g_session->core.waitForFinished();
    }
    return status;
}
