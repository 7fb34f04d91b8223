// The YAML writer against nlohmann's JSON dump of the same value, and the
// plain loader against a bare libyaml event scan of the same text, on a
// generated configuration of 20,000 proxies, 500 groups and 100,000 rules;
// the writer also on a document of every kind of text (quotes, escapes,
// characters outside ASCII, literal blocks, keys that look typed). The
// Paired benchmarks time both sides in the same iterations and report the
// ratio (targets: writer <= 0.5x dump, loader <= 1.5x scan, also when it
// keeps number texts). The whole apply of the same profile (loading its
// text, the configuration build, writing the running text and its MD5) is
// timed against the scan too (target: <= 1.4x), with its phases as counters.

#include "bench/bench_main.h"
#include "tests/support/generated_profile.h"
#include "tests/support/varied_yaml_document.h"
#include "veltrin/workers/real_profile.h"
#include "veltrin/yaml/yaml.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <yaml.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

const veltrin::Json &profile() {
    static const veltrin::Json value = veltrin::test::generatedProfile(20000, 500, 100000);
    return value;
}

// Valid UTF-8 throughout: dump() refuses anything else.
const veltrin::Json &variedDocument() {
    static const veltrin::Json value = veltrin::test::VariedYamlDocument::make(58, 20000, false);
    return value;
}

const std::string &profileText() {
    static const std::string text = veltrin::writeYaml(profile());
    return text;
}

// The same profile where every proxy carries a number text (a short id with
// a leading zero), the case the loader keeps texts for.
const std::string &textsProfileText() {
    static const std::string text = [] {
        veltrin::Json value = profile();
        int n = 0;
        for (veltrin::Json &proxy : value["proxies"])
            proxy["reality-opts"] = {{"short-id", veltrin::numberText("0" + std::to_string(1000000 + n++))}};
        return veltrin::writeYaml(value);
    }();
    return text;
}

// Reads every event and does nothing with it: the floor for any loader
// built on libyaml.
size_t scanEvents(const std::string &text) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    size_t events = 0;
    bool done = false;
    while (!done) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) {
            yaml_parser_delete(&parser);
            throw std::runtime_error("scan failed");
        }
        done = event.type == YAML_STREAM_END_EVENT;
        ++events;
        yaml_event_delete(&event);
    }
    yaml_parser_delete(&parser);
    return events;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void setSizes(benchmark::State &state) { state.counters["yaml_MB"] = double(profileText().size()) / 1e6; }

void BM_WriteYaml(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(veltrin::writeYaml(profile()));
    setSizes(state);
}

void BM_JsonDump(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(profile().dump());
    setSizes(state);
}

void BM_LoadPlainYaml(benchmark::State &state) {
    for (auto _ : state) {
        veltrin::Json loaded = veltrin::loadPlainYaml(profileText());
        benchmark::DoNotOptimize(loaded);
        state.PauseTiming(); // freeing the result is not part of loading
        loaded = nullptr;
        state.ResumeTiming();
    }
    setSizes(state);
}

void BM_LibyamlEventScan(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(scanEvents(profileText()));
    setSizes(state);
}

// Times `mine` and then `base` in each iteration and reports both and their
// ratio. What `mine` returns is freed after both timings: freeing a result
// is not part of producing it.
template <typename Mine, typename Base> void runPaired(benchmark::State &state, Mine mine, Base base) {
    double mineSeconds = 0;
    double baseSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto result = mine();
        benchmark::DoNotOptimize(result);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(base());
        const auto t2 = std::chrono::steady_clock::now();
        mineSeconds += seconds(t1 - t0);
        baseSeconds += seconds(t2 - t1);
    }
    const double n = double(state.iterations());
    state.counters["mine_ms"] = mineSeconds / n * 1e3;
    state.counters["base_ms"] = baseSeconds / n * 1e3;
    state.counters["ratio"] = mineSeconds / baseSeconds;
    setSizes(state);
}

void BM_PairedWriterVsDump(benchmark::State &state) {
    runPaired(
        state, [] { return veltrin::writeYaml(profile()); }, [] { return profile().dump(); });
}

void BM_PairedWriterVsDumpVaried(benchmark::State &state) {
    runPaired(
        state, [] { return veltrin::writeYaml(variedDocument()); }, [] { return variedDocument().dump(); });
    state.counters["yaml_MB"] = double(veltrin::writeYaml(variedDocument()).size()) / 1e6;
}

void BM_PairedLoaderVsScan(benchmark::State &state) {
    runPaired(
        state, [] { return veltrin::loadPlainYaml(profileText()); }, [] { return scanEvents(profileText()); });
}

// Keeping number texts, on a text without any and on one with one per proxy,
// each against a scan of the same text.
void BM_PairedLoaderKeepTextVsScan(benchmark::State &state) {
    runPaired(
        state, [] { return veltrin::loadPlainYaml(profileText(), veltrin::YamlNumbers::keepText); },
        [] { return scanEvents(profileText()); });
}

void BM_PairedLoaderKeepTextsPresentVsScan(benchmark::State &state) {
    runPaired(
        state, [] { return veltrin::loadPlainYaml(textsProfileText(), veltrin::YamlNumbers::keepText); },
        [] { return scanEvents(textsProfileText()); });
    state.counters["yaml_MB"] = double(textsProfileText().size()) / 1e6;
}

// Just the number texts, as the apply reads a profile file for them.
void BM_PairedLoaderTextsOnlyVsScan(benchmark::State &state) {
    runPaired(
        state, [] { return veltrin::loadPlainYaml(textsProfileText(), veltrin::YamlNumbers::textsOnly); },
        [] { return scanEvents(textsProfileText()); });
    state.counters["yaml_MB"] = double(textsProfileText().size()) / 1e6;
}

// The apply as a file profile runs it, from the profile's text to the text
// the core runs and its MD5, against a scan of the profile's text.
void BM_PairedApplyVsScan(benchmark::State &state) {
    struct Applied {
        std::optional<veltrin::MakeRealProfileState> request;
        veltrin::RealProfile result;
    };
    double loadSeconds = 0;
    runPaired(
        state,
        [&] {
            const auto t0 = std::chrono::steady_clock::now();
            veltrin::Json config = veltrin::loadPlainYaml(profileText());
            loadSeconds += seconds(std::chrono::steady_clock::now() - t0);
            auto applied = std::make_unique<Applied>();
            applied->request.emplace(veltrin::MakeRealProfileState::Data{
                .profilesPath = "/home/u/profiles",
                .profileId = 7,
                .rawConfig = std::move(config),
                .realPatchConfig = veltrin::PatchClashConfig().copyWith({.externalController = "127.0.0.1:9090"}),
                .overrides = veltrin::ProfileOverrides(),
                .bypassPrivateRoute = true,
                .keepEmptyDnsOverrides = true,
                .appendSystemDns = true,
                .defaultUA = "Orbelith/v1.0.0 core/v1 Platform/linux",
                .matchTarget = std::nullopt,
                .safeMode = false});
            applied->result = veltrin::buildRealProfile(*applied->request);
            return applied;
        },
        [] { return scanEvents(profileText()); });
    state.counters["load_ms"] = loadSeconds / double(state.iterations()) * 1e3;
}

BENCHMARK(BM_WriteYaml)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_JsonDump)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadPlainYaml)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LibyamlEventScan)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PairedWriterVsDump)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PairedWriterVsDumpVaried)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PairedLoaderVsScan)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PairedLoaderKeepTextVsScan)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PairedLoaderKeepTextsPresentVsScan)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PairedLoaderTextsOnlyVsScan)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PairedApplyVsScan)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    // Build the values and the text before any timing starts.
    profileText();
    variedDocument();
    return bench::runBenchmarks(argc, argv);
}
