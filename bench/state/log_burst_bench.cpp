// A burst of 10,000 core log events into the log buffer while a screen
// watches it: each event appends to shared storage (no copy of the buffer),
// and memory stays bounded by the buffer's capacity of 5,000 lines however
// many bursts arrive. Reports the time per event, the entries held and the
// resident memory growth between the first and the last burst.
#include "bench/bench_main.h"
#include "veltrin/state/runtime_cells.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>

using namespace veltrin;

namespace {

qint64 residentKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

Log coreLine(int n) {
    return Log{LogLevel::info, QStringLiteral("[TCP] 127.0.0.1:%1 --> example.com:443 match Match using DIRECT").arg(n),
               QStringLiteral("17-12-2026 20:00:00")};
}

void BurstOf10000LogEvents(benchmark::State &state) {
    StateContainer container;
    qint64 heard = 0;
    auto subscription =
        container.listen(logsProvider, [&](const std::optional<FixedList<Log>> &, const FixedList<Log> &) { ++heard; });
    auto logs = container.controller(logsProvider);
    int n = 0;
    qint64 afterFirst = -1;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            logs->add(coreLine(++n));
        if (afterFirst < 0)
            afterFirst = residentKib();
    }
    const qint64 afterLast = residentKib();
    if (logs->value().size() != kLogsCapacity)
        state.SkipWithError("the buffer did not keep its capacity");
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["bursts"] = double(state.iterations());
    state.counters["entries_held"] = double(logs->value().size());
    state.counters["capacity"] = double(kLogsCapacity);
    state.counters["notifications"] = double(heard);
    state.counters["rss_kib_after_first_burst"] = double(afterFirst);
    state.counters["rss_kib_growth_after"] = double(afterLast - afterFirst);
}
BENCHMARK(BurstOf10000LogEvents)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
