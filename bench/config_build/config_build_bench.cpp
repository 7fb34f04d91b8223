// The whole running-configuration build on a generated subscription of
// 20,000 proxies, 500 groups and 100,000 rules, against a bare parse of the
// same configuration's JSON text with nlohmann::ordered_json, timed in the
// same iterations (target: build <= 3x parse). Peak memory is the most heap
// the build holds at once beyond its input, as a multiple of the input's
// JSON text size (target: <= 4x). The apply of a file profile adds giving
// the core's answer the profile file's number texts; it is timed with the
// build against the same parse.

#include "bench/bench_main.h"
#include "tests/support/generated_profile.h"
#include "veltrin/workers/real_profile.h"
#include "veltrin/yaml/yaml.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

// Heap accounting for the peak: every allocation of the process.
namespace {
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void noteAlloc(void *p) {
    if (!p)
        return;
    const auto size = static_cast<long long>(malloc_usable_size(p));
    const long long now = liveBytes.fetch_add(size) + size;
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}
} // namespace

void *operator new(std::size_t n) {
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    noteAlloc(p);
    return p;
}
void *operator new[](std::size_t n) { return operator new(n); }
void operator delete(void *p) noexcept {
    if (p)
        liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void *p) noexcept { operator delete(p); }
void operator delete(void *p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void *p, std::size_t) noexcept { operator delete(p); }

namespace {

using veltrin::Json;

const Json &profile() {
    static const Json value = veltrin::test::generatedProfile(20000, 500, 100000);
    return value;
}

const std::string &profileJsonText() {
    static const std::string text = profile().dump();
    return text;
}

veltrin::MakeRealProfileState stateOf(bool withTarget) {
    QList<veltrin::Rule> added;
    if (withTarget)
        added = {
            veltrin::Rule(
                {.id = 1, .ruleAction = veltrin::RuleAction::DOMAIN, .content = "a.example", .ruleTarget = "MATCH"}),
            veltrin::Rule({.id = 2,
                           .ruleAction = veltrin::RuleAction::DOMAIN_SUFFIX,
                           .content = "b.example",
                           .ruleTarget = "DIRECT"})};
    return veltrin::MakeRealProfileState(
        {.profilesPath = "/home/u/profiles",
         .profileId = 7,
         .rawConfig = profile(),
         .realPatchConfig = veltrin::PatchClashConfig().copyWith({.externalController = "127.0.0.1:9090"}),
         .overrides = veltrin::ProfileOverrides(),
         .bypassPrivateRoute = true,
         .keepEmptyDnsOverrides = true,
         .appendSystemDns = true,
         .addedRules = added,
         .defaultUA = "Orbelith/v1.0.0 core/v1 Platform/linux",
         .matchTarget = withTarget ? std::optional<QString>("DIRECT") : std::nullopt,
         .safeMode = false});
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void paired(benchmark::State &state, bool withTarget) {
    const veltrin::MakeRealProfileState request = stateOf(withTarget);
    double build = 0;
    double parse = 0;
    long long extraPeak = 0;
    size_t yamlBytes = 0;
    for (auto _ : state) {
        const long long before = liveBytes.load();
        peakBytes.store(before);
        const auto t0 = std::chrono::steady_clock::now();
        veltrin::RealProfile result = veltrin::buildRealProfile(request);
        const auto t1 = std::chrono::steady_clock::now();
        extraPeak = std::max(extraPeak, peakBytes.load() - before);
        yamlBytes = result.yaml.size();
        benchmark::DoNotOptimize(result);
        result = {};
        const auto t2 = std::chrono::steady_clock::now();
        Json parsed = Json::parse(profileJsonText());
        const auto t3 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(parsed);
        build += seconds(t1 - t0);
        parse += seconds(t3 - t2);
    }
    const double n = double(state.iterations());
    const double inputBytes = double(profileJsonText().size());
    state.counters["build_ms"] = build / n * 1e3;
    state.counters["parse_ms"] = parse / n * 1e3;
    state.counters["ratio"] = build / parse;
    state.counters["json_MB"] = inputBytes / 1e6;
    state.counters["yaml_MB"] = double(yamlBytes) / 1e6;
    state.counters["peak_MB"] = double(extraPeak) / 1e6;
    state.counters["peak_x"] = double(extraPeak) / inputBytes;
}

// The profile file of the apply with texts: every proxy carries a short id
// with a leading zero, which the core's JSON answer holds as a number.
const QString &textsProfilePath() {
    static const QString path = [] {
        Json value = profile();
        int n = 0;
        for (Json &proxy : value["proxies"])
            proxy["reality-opts"] = {{"short-id", veltrin::numberText("0" + std::to_string(1000000 + n++))}};
        const QString file = QDir::temp().filePath(QStringLiteral("bench-number-texts-%1.yaml").arg(getpid()));
        QFile out(file);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(QByteArray::fromStdString(veltrin::writeYaml(value)));
        return file;
    }();
    return path;
}

// The apply as it runs for a file profile: the core's answer takes the
// profile file's number texts, then the build, against the same parse.
void BM_ApplyWithNumberTextsVsParse(benchmark::State &state) {
    Json answer = profile();
    for (Json &proxy : answer["proxies"])
        proxy["reality-opts"] = {{"short-id", 1000000}};
    veltrin::MakeRealProfileState request = stateOf(false);
    double apply = 0, restore = 0, parse = 0;
    for (auto _ : state) {
        // The answer is the apply's own: copying it in and freeing it after
        // are not part of the apply.
        Json config = answer;
        const auto t0 = std::chrono::steady_clock::now();
        config = veltrin::withProfileNumberTexts(std::move(config), textsProfilePath());
        const auto t1 = std::chrono::steady_clock::now();
        std::optional<veltrin::MakeRealProfileState> texts = request.copyWith({.rawConfig = std::move(config)});
        const auto t1b = std::chrono::steady_clock::now();
        veltrin::RealProfile result = veltrin::buildRealProfile(*texts);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(result);
        result = {};
        texts.reset();
        const auto t3 = std::chrono::steady_clock::now();
        Json parsed = Json::parse(profileJsonText());
        const auto t4 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(parsed);
        restore += seconds(t1 - t0);
        apply += seconds(t1 - t0) + seconds(t2 - t1b);
        parse += seconds(t4 - t3);
    }
    const double n = double(state.iterations());
    state.counters["apply_ms"] = apply / n * 1e3;
    state.counters["texts_ms"] = restore / n * 1e3;
    state.counters["parse_ms"] = parse / n * 1e3;
    state.counters["ratio"] = apply / parse;
}

void BM_BuildVsParse(benchmark::State &state) { paired(state, false); }
void BM_BuildWithMatchTargetVsParse(benchmark::State &state) { paired(state, true); }

BENCHMARK(BM_BuildVsParse)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BuildWithMatchTargetVsParse)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ApplyWithNumberTextsVsParse)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    profileJsonText(); // build the value and its text before any timing
    return bench::runBenchmarks(argc, argv);
}
