// Propagation through the cell graph: one change through a chain of 1,000
// derived cells, and plain-cell updates with 100 watchers.
#include "bench/bench_main.h"
#include "veltrin/cells/cells.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace veltrin;

namespace {

// Link i adds one to the link before it, so the last link holds the source's value plus 1000:
// setting the source to 1 must bring 1001 to the listener.
void ChainOf1000DerivedCells(benchmark::State &state) {
    const auto source = stateCell<int>("source", 0);
    std::vector<Cell<int>> chain;
    chain.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        // The first link watches the source and each later one the link before it; the handle is
        // taken before push_back and captured by value.
        const ValueHandle<int> previous = i == 0 ? ValueHandle<int>(source) : ValueHandle<int>(chain.back());
        chain.push_back(
            cell<int>(QStringLiteral("link%1").arg(i), [previous](CellRef ref) { return ref.watch(previous) + 1; }));
    }
    StateContainer container;
    int last = 0;
    auto subscription = container.listen(chain.back(), [&](const std::optional<int> &, const int &v) { last = v; });
    auto controller = container.controller(source);
    int value = 0;
    for (auto _ : state) {
        controller->setState(++value);
        drainMicrotasks(); // the derived cells recompute here
        if (last != value + 1000)
            state.SkipWithError("chain did not propagate");
    }
    state.SetItemsProcessed(state.iterations());
    // Each iteration counts as 1000 cells and the library divides by the elapsed time: 500
    // iterations in 2 s give 250,000.
    state.counters["cells_per_second"] =
        benchmark::Counter(double(state.iterations()) * 1000, benchmark::Counter::kIsRate);
}
BENCHMARK(ChainOf1000DerivedCells)->Unit(benchmark::kMicrosecond);

// 100 listeners on one plain cell; each update tells all of them.
void PlainUpdatesWith100Listeners(benchmark::State &state) {
    const auto source = stateCell<int>("plain", 0);
    StateContainer container;
    long long told = 0;
    std::vector<CellSubscription> subscriptions;
    for (int i = 0; i < 100; ++i)
        subscriptions.push_back(container.listen(source, [&](const std::optional<int> &, const int &) { ++told; }));
    auto controller = container.controller(source);
    int value = 0;
    for (auto _ : state)
        controller->setState(++value);
    // Runs whatever is still queued before the count is checked, outside the timed loop.
    drainMicrotasks();
    // Exactly one call per listener and update: after 3 updates, 300. The long long factor keeps
    // the product from overflowing int past about 21 million updates.
    if (told != 100LL * value)
        state.SkipWithError("a listener missed an update");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlainUpdatesWith100Listeners);

// 100 derived cells watch one plain cell, each listened to: every update
// recomputes all 100 in the following microtask.
void PlainUpdatesWith100DerivedWatchers(benchmark::State &state) {
    const auto source = stateCell<int>("watched", 0);
    std::vector<Cell<int>> watchers;
    std::vector<CellSubscription> subscriptions;
    StateContainer container;
    long long told = 0;
    for (int i = 0; i < 100; ++i) {
        // Watcher i yields the source plus i, so every update changes each watcher's value.
        watchers.push_back(
            cell<int>(QStringLiteral("watcher%1").arg(i), [source, i](CellRef ref) { return ref.watch(source) + i; }));
        subscriptions.push_back(
            container.listen(watchers.back(), [&](const std::optional<int> &, const int &) { ++told; }));
    }
    auto controller = container.controller(source);
    int value = 0;
    for (auto _ : state) {
        controller->setState(++value);
        // Drained in each iteration, so the recomputation is timed and every update gets its own
        // round, which the count below relies on.
        drainMicrotasks();
    }
    if (told != 100LL * value)
        state.SkipWithError("a watcher missed an update");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlainUpdatesWith100DerivedWatchers);

} // namespace

int main(int argc, char **argv) {
    // Qt takes argc by reference and removes the options it recognises; the benchmark library then
    // parses the rest.
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
