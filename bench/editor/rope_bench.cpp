// The native rope on texts from 1 KB to 100 MB: creation, random edits,
// line and offset queries, snapshots, comparison, UTF-8 output and folds.
#include "bench/bench_main.h"
#include "nimbrel/rope/rope.h"
#include "nimbrel/rope/text_scan.h"
#include "yaml_text.h"

#include <map>
#include <random>

using nimbrel::rope::RopeText;

namespace {

// Builds the text for a size on first request and keeps it until the program ends. A std::map does
// not move its entries when others are added, so a returned reference stays valid while further
// sizes are built.
const std::string &textOf(std::size_t bytes) {
    static std::map<std::size_t, std::string> texts;
    auto it = texts.find(bytes);
    if (it == texts.end())
        it = texts.emplace(bytes, bench::yamlText(bytes)).first;
    return it->second;
}

// Converts the cached text of the same size once. Callers share the result by const reference, so
// a benchmark that edits must work on its own copy.
const RopeText &ropeOf(std::size_t bytes) {
    static std::map<std::size_t, RopeText> ropes;
    auto it = ropes.find(bytes);
    if (it == ropes.end())
        it = ropes.emplace(bytes, RopeText::fromUtf8(textOf(bytes))).first;
    return it->second;
}

// 1 KB to 100 MB in steps of ten.
void sizes(benchmark::internal::Benchmark *b) {
    // Each number reaches a benchmark as state.range(0), a byte count. A size added here applies
    // to every benchmark registered with this function, and its text and rope stay in memory until
    // exit.
    for (std::int64_t n : {1000ll, 10000ll, 100000ll, 1000000ll, 10000000ll, 100000000ll})
        b->Arg(n);
}

void BM_RopeCreate(benchmark::State &state) {
    // Fetched ahead of the loop so that generating the text is not timed.
    const std::string &text = textOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(RopeText::fromUtf8(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RopeCreate)->Apply(sizes)->Unit(benchmark::kMicrosecond);

void BM_RopeRandomInsertRemove(benchmark::State &state) {
    // A copy, because the edits below must not reach the cached rope that other benchmarks read.
    RopeText rope = ropeOf(static_cast<std::size_t>(state.range(0)));
    // The fixed seed repeats the same sequence of positions on every run.
    std::mt19937_64 rng(7);
    // Read once: each iteration restores the length, so a position below n stays valid throughout.
    const std::uint64_t n = rope.lenChars();
    for (auto _ : state) {
        std::uint64_t at = rng() % n;
        rope.insert(at, "x: 1\n");
        // The inserted text is 5 characters long, so an insert at 40 is undone by removing 40 up
        // to 45.
        rope.remove(at, at + 5);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_RopeRandomInsertRemove)->Apply(sizes);

void BM_RopeLineToOffsetAndBack(benchmark::State &state) {
    const RopeText &rope = ropeOf(static_cast<std::size_t>(state.range(0)));
    std::mt19937_64 rng(7);
    const std::uint64_t lines = rope.lenLines();
    for (auto _ : state) {
        std::uint64_t start = rope.lineToChar(rng() % lines);
        benchmark::DoNotOptimize(rope.charToLine(start + 3));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_RopeLineToOffsetAndBack)->Apply(sizes);

void BM_RopeLineText(benchmark::State &state) {
    const RopeText &rope = ropeOf(static_cast<std::size_t>(state.range(0)));
    std::mt19937_64 rng(7);
    const std::uint64_t lines = rope.lenLines();
    for (auto _ : state)
        benchmark::DoNotOptimize(rope.line(rng() % lines));
}
BENCHMARK(BM_RopeLineText)->Apply(sizes);

void BM_RopeSnapshot(benchmark::State &state) {
    const RopeText &rope = ropeOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The copy lives for one iteration, so the time covers destroying it as well as making it.
        RopeText copy = rope;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_RopeSnapshot)->Apply(sizes);

// The modified check: a live rope that was typed in and restored, against
// its saved snapshot (shared subtrees are skipped).
void BM_RopeSameTextAfterTypeAndDelete(benchmark::State &state) {
    const RopeText &saved = ropeOf(static_cast<std::size_t>(state.range(0)));
    RopeText live = saved;
    const std::uint64_t at = live.lenChars() / 2;
    // The edit happens once, before timing. With 1,000 characters, "z" goes in at 500 and the
    // range 500 to 501 is removed, which leaves the text equal to the saved one.
    live.insert(at, "z");
    live.remove(at, at + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(live.sameText(saved));
}
BENCHMARK(BM_RopeSameTextAfterTypeAndDelete)->Apply(sizes);

// The worst case: two equal texts built separately share nothing.
void BM_RopeSameTextUnshared(benchmark::State &state) {
    const RopeText &a = ropeOf(static_cast<std::size_t>(state.range(0)));
    // Built from the same bytes as the cached rope, so no difference can end the comparison early.
    RopeText b = RopeText::fromUtf8(textOf(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(a.sameText(b));
    // Counts the size of one text, although two are compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RopeSameTextUnshared)->Apply(sizes)->Unit(benchmark::kMicrosecond);

void BM_RopeUtf8Bytes(benchmark::State &state) {
    const RopeText &rope = ropeOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rope.utf8());
    // yamlText trims its output to exactly the requested size, so the argument equals the bytes
    // produced per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RopeUtf8Bytes)->Apply(sizes)->Unit(benchmark::kMicrosecond);

void BM_RopeFoldsComputeAll(benchmark::State &state) {
    const RopeText &rope = ropeOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(nimbrel::rope::computeFolds(rope, 2));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RopeFoldsComputeAll)->Apply(sizes)->Unit(benchmark::kMicrosecond);

void BM_RopeViewportGuides(benchmark::State &state) {
    const RopeText &rope = ropeOf(static_cast<std::size_t>(state.range(0)));
    const std::uint64_t middle = rope.lenLines() / 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(nimbrel::rope::viewportGuides(rope, middle, middle + 60, 2));
}
BENCHMARK(BM_RopeViewportGuides)->Apply(sizes)->Unit(benchmark::kMicrosecond);

} // namespace

// The BENCHMARK lines register themselves before main starts, and the caches fill on demand, so
// any subset can run in any order.
int main(int argc, char **argv) { return bench::runBenchmarks(argc, argv); }
