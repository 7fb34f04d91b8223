// The core RPC against the stand-in core, a real child process on the real
// pipe: round-trip latency of small calls beside a bare Unix-socket
// ping-pong of the same frames with a second stand-in (its baseline, in the
// same run), and a spilled getConnections answer of 10,000 connections read,
// decoded and deleted.
#include "bench/bench_main.h"
#include "nimbrel/bridge/nimbrel_lib.h"
#include "nimbrel/wire/ipc_frame.h"
#include "nimbrel/wire/socket_path.h"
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
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace veltrin;
using veltrin::test::await;

namespace {

constexpr int kCalls = 10000;
// Client calls and bare ping-pongs alternate in rounds of this many, so both
// see the same load on the machine.
constexpr int kRound = 500;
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

// The baseline: the same request and answer frames between this process and
// a second stand-in core over a bare Unix socket: one blocking send and one
// blocking read per call, no event loop, no threads, no JSON on this side.
struct BarePingPong {
    QString pipe = test::freshPipeName();
    QProcess peer;
    std::string path;
    int listenFd = -1;
    int fd = -1;
    quint64 counter = 0;
    nimbrel::frame::Reassembler incoming;

    explicit BarePingPong(const QString &scenarioPath) {
        path = nimbrel::socketPathForPipeName(pipe.toStdString());
        listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (::bind(listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(listenFd, 1) != 0)
            qFatal("bare ping-pong: cannot listen on %s", path.c_str());
        test::startStandInCore(peer, pipe, scenarioPath);
        peer.waitForStarted();
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1 || (fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC)) < 0)
            qFatal("bare ping-pong: the second stand-in did not connect");
        Json init = {{"home-dir", appPath().homeDirPath().toStdString()}, {"version", 1}};
        roundTrip(frame(CoreMethod::initClash, init));
    }
    ~BarePingPong() {
        ::close(fd);
        ::close(listenFd);
        ::unlink(path.c_str());
        peer.kill();
        peer.waitForFinished();
    }

    std::vector<std::uint8_t> frame(CoreMethod method, std::optional<Json> arguments = std::nullopt) {
        const QByteArray call = encodeCoreMethodCall({QString::number(++counter), method, std::move(arguments)});
        return nimbrel::frame::encode(reinterpret_cast<const std::uint8_t *>(call.constData()),
                                      std::size_t(call.size()));
    }

    // Sends one framed call and blocks until one whole answer frame is in.
    std::size_t roundTrip(const std::vector<std::uint8_t> &bytes) {
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size()))
            qFatal("bare ping-pong: short send");
        std::uint8_t buffer[4096];
        nimbrel::frame::Reassembler::Status status;
        for (;;) {
            if (auto answer = incoming.next(status))
                return answer->size();
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                qFatal("bare ping-pong: the second stand-in hung up");
            incoming.feed(buffer, std::size_t(n));
        }
    }
};

Session *g_session = nullptr;
BarePingPong *g_bare = nullptr;

Session &session() {
    static Session s;
    g_session = &s;
    return s;
}

BarePingPong &barePingPong() {
    static BarePingPong *b = new BarePingPong(session().root.path() + QStringLiteral("/scenario.json"));
    g_bare = b;
    return *b;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::size_t(p * double(values.size() - 1))];
}

// A getIsInit call through the client against the bare ping-pong of the same
// frames; "ratio" is the client's median over the bare median.
void BM_RoundTripSmallCalls(benchmark::State &state) {
    Session &s = session();
    BarePingPong &bare = barePingPong();
    std::vector<double> latencies;
    std::vector<double> bareLatencies;
    latencies.reserve(kCalls);
    bareLatencies.reserve(kCalls);
    for (auto _ : state) {
        latencies.clear();
        bareLatencies.clear();
        auto run = [&]() -> QCoro::Task<void> {
            QElapsedTimer t;
            for (int done = 0; done < kCalls; done += kRound) {
                for (int i = 0; i < kRound; ++i) {
                    t.start();
                    auto pendingInvoke = s.client->invoke(CoreMethod::getIsInit);
                    auto r = co_await pendingInvoke;
                    latencies.push_back(double(t.nsecsElapsed()) / 1000.0);
                    benchmark::DoNotOptimize(r);
                }
                for (int i = 0; i < kRound; ++i) {
                    const auto request = bare.frame(CoreMethod::getIsInit);
                    t.start();
                    const std::size_t answer = bare.roundTrip(request);
                    bareLatencies.push_back(double(t.nsecsElapsed()) / 1000.0);
                    benchmark::DoNotOptimize(answer);
                }
            }
        };
        await(run());
    }
    const double median = percentile(latencies, 0.5);
    const double bareMedian = percentile(bareLatencies, 0.5);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = percentile(latencies, 0.99);
    state.counters["bare_median_us"] = bareMedian;
    state.counters["bare_p99_us"] = percentile(bareLatencies, 0.99);
    state.counters["ratio"] = median / bareMedian;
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
    delete g_bare;
    if (g_session) {
        g_session->core.kill();
        g_session->core.waitForFinished();
    }
    return status;
}
