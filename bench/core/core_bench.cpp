// The core RPC against the stand-in core, a real child process on the real
// pipe: round-trip latency of small calls beside a bare Unix-socket
// ping-pong of the same frames with a second stand-in (its baseline, in the
// same run), a spilled getConnections answer of 10,000 connections read,
// decoded and deleted, and a generated profile of 1,000 proxies applied to
// the stand-in: its getProxies answer and a delay test of every proxy.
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

// A generated profile of 1,000 proxies in ten groups of 100 (selectors and
// url-tests) and one over all, applied once per run.
void applyThousandProxies(Session &s) {
    static bool applied = false;
    if (applied)
        return;
    static const char *const types[] = {"ss", "vmess", "trojan", "vless", "hysteria2"};
    QByteArray yaml = "mixed-port: 7890\nmode: rule\nproxies:\n";
    for (int i = 0; i < 1000; ++i)
        yaml += QStringLiteral("  - {name: 'Node %1', type: %2, server: n%1.example.test, port: %3}\n")
                    .arg(i)
                    .arg(QLatin1String(types[i % 5]))
                    .arg(10000 + i)
                    .toUtf8();
    yaml += "proxy-groups:\n  - {name: All, type: select, include-all: true}\n";
    for (int g = 0; g < 10; ++g) {
        yaml += QStringLiteral("  - {name: 'Group %1', type: %2, proxies: [")
                    .arg(g)
                    .arg(g % 2 ? "url-test" : "select")
                    .toUtf8();
        for (int m = 0; m < 100; ++m)
            yaml += QStringLiteral("%1'Node %2'").arg(m ? ", " : "").arg(g * 100 + m).toUtf8();
        yaml += "]}\n";
    }
    yaml += "rules:\n";
    for (int r = 0; r < 100; ++r)
        yaml += QStringLiteral("  - DOMAIN-SUFFIX,site%1.example.test,Group %2\n").arg(r).arg(r % 10).toUtf8();
    yaml += "  - MATCH,All\n";
    QFile file(appPath().configFilePath());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(yaml);
    file.close();
    const Json params = {
        {"selected-map", Json::object()}, {"test-url", "https://t.example.test"}, {"skip-cert-verify", false}};
    applied = await(s.client->invokeAs<QString>(CoreMethod::setupConfig, params)) == std::optional<QString>(QString());
}

// getProxies of the 1,000-proxy profile: the whole round trip, the answer
// decoded into a JSON value on the client's side.
void BM_GetProxiesOfAThousandProxies(benchmark::State &state) {
    Session &s = session();
    applyThousandProxies(s);
    std::vector<double> latencies;
    std::size_t entries = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto r = await(s.client->invoke(CoreMethod::getProxies, std::nullopt, std::nullopt, CoreResultKind::object));
        latencies.push_back(double(t.nsecsElapsed()) / 1e6);
        entries = r ? r->value["proxies"].size() : 0;
    }
    if (entries < 1000)
        state.SkipWithError("the stand-in does not run the 1,000 proxies");
    // The stand-in's own part: the same call over the bare socket to the
    // second stand-in, running the same profile, with no JSON on this side.
    BarePingPong &bare = barePingPong();
    const Json params = {
        {"selected-map", Json::object()}, {"test-url", "https://t.example.test"}, {"skip-cert-verify", false}};
    bare.roundTrip(bare.frame(CoreMethod::setupConfig, params));
    std::vector<double> bareLatencies;
    std::size_t answerBytes = 0;
    for (int i = 0; i < 200; ++i) {
        const auto request = bare.frame(CoreMethod::getProxies);
        QElapsedTimer t;
        t.start();
        answerBytes = bare.roundTrip(request);
        bareLatencies.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["bare_median_ms"] = percentile(bareLatencies, 0.5);
    state.counters["bare_p99_ms"] = percentile(bareLatencies, 0.99);
    state.counters["answer_bytes"] = double(answerBytes);
    // The part of the whole call that is parsing the answer's text here.
    const std::string text = await(s.client->invoke(CoreMethod::getProxies))->value.dump();
    std::vector<double> parses;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(Json::parse(text));
        parses.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["parse_ms"] = percentile(parses, 0.5);

    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_GetProxiesOfAThousandProxies)->Iterations(200)->Unit(benchmark::kMillisecond);

// A delay test of all 1,000 proxies, 32 at a time as the proxies action
// runs them: when the first and the last result came, and how many timed out.
void BM_DelayTestOfAThousandProxies(benchmark::State &state) {
    Session &s = session();
    applyThousandProxies(s);
    double firstMs = 0, timeouts = 0;
    int results = 0;
    for (auto _ : state) {
        int next = 0;
        results = 0;
        timeouts = 0;
        firstMs = 0;
        QElapsedTimer t;
        t.start();
        auto worker = [&]() -> QCoro::Task<void> {
            while (next < 1000) {
                const Json args = {{"proxy-name", "Node " + std::to_string(next++)},
                                   {"timeout", 5000},
                                   {"test-url", "https://t.example.test"}};
                auto pendingInvoke = s.client->invoke(CoreMethod::asyncTestDelay, args, std::chrono::seconds(30));
                const std::optional<CoreResult> r = co_await pendingInvoke;
                if (!r)
                    continue;
                if (results++ == 0)
                    firstMs = double(t.nsecsElapsed()) / 1e6;
                timeouts += r->value.value("value", 0) < 0;
            }
        };
        std::vector<QCoro::Task<void>> workers;
        for (int w = 0; w < 32; ++w)
            workers.push_back(worker());
        for (auto &w : workers)
            await(std::move(w));
        state.counters["total_ms"] = double(t.nsecsElapsed()) / 1e6;
    }
    if (results != 1000)
        state.SkipWithError("not every proxy got its result");
    state.counters["first_ms"] = firstMs;
    state.counters["results"] = results;
    state.counters["timeouts"] = timeouts;
}
BENCHMARK(BM_DelayTestOfAThousandProxies)->Iterations(2)->Unit(benchmark::kMillisecond);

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
