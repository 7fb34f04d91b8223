// Decoding 10,000 connections from one JSON array straight into records
// (simdjson's parsed document), against a bare parse of the same text. The
// counter "ratio" is parse-and-decode time over the time of a bare parse run
// right before each decode.
#include "bench/bench_main.h"
#include "veltrin/common/json.h"
#include "veltrin/core/quick_records.h"
#include "veltrin/payloads/runtime_lists.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>

using namespace veltrin;

namespace {

constexpr int kConnections = 10000;

std::string connectionsText() {
    Json list = Json::array();
    for (int i = 0; i < kConnections; ++i) {
        Json metadata = {{"network", "tcp"},
                         {"type", "HTTPS"},
                         {"sourceIP", "127.0.0.1"},
                         {"destinationIP", "93.184.216." + std::to_string(i % 250)},
                         {"sourcePort", std::to_string(40000 + i % 20000)},
                         {"destinationPort", "443"},
                         {"inboundIP", "127.0.0.1"},
                         {"inboundPort", "7890"},
                         {"inboundName", "DEFAULT-MIXED"},
                         {"inboundUser", ""},
                         {"host", "host-" + std::to_string(i) + ".example.test"},
                         {"dnsMode", "normal"},
                         {"uid", 1000},
                         {"process", "browser"},
                         {"processPath", "/usr/bin/browser"},
                         {"specialProxy", ""},
                         {"specialRules", ""},
                         {"remoteDestination", "93.184.216.34"},
                         {"dscp", 0},
                         {"sniffHost", ""}};
        list.push_back({{"id", "c0ffee00-0000-4000-8000-" + std::to_string(100000000000LL + i)},
                        {"metadata", metadata},
                        {"upload", 1024 * i},
                        {"download", 4096 * i},
                        {"start", "2024-01-01T00:00:00.123456789+08:00"},
                        {"chains", {"DIRECT-A", "Proxy"}},
                        {"rule", "MATCH"},
                        {"rulePayload", ""}});
    }
    return Json{{"connections", list}}.dump();
}

const simdjson::padded_string &text() {
    static const simdjson::padded_string padded(connectionsText());
    return padded;
}

double g_parseSeconds = 0;

// The parse alone: what any reader of this document pays first.
void BM_ParseOnly(benchmark::State &state) {
    simdjson::dom::parser parser;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(parser.parse(text()).value());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_parseSeconds = total / double(state.iterations());
    state.counters["MB"] = double(text().size()) / 1e6;
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeTrackerInfos(benchmark::State &state) {
    simdjson::dom::parser parser;
    double decodeSeconds = 0, parseSeconds = 0;
    for (auto _ : state) {
        // A bare parse beside each decode, outside the timing: on a shared,
        // loaded machine the pair sees the same load, so "ratio" holds still
        // where two separate benchmarks would not.
        state.PauseTiming();
        const auto s0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(parser.parse(text()).value());
        parseSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        QList<TrackerInfo> list = quick_records::trackerInfosOf(parser.parse(text()));
        decodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (list.size() != kConnections)
            state.SkipWithError("wrong count");
        state.PauseTiming();
        list.clear(); // freeing the records is the holder's business
        state.ResumeTiming();
    }
    // parse + conversion over the parse alone
    if (parseSeconds > 0)
        state.counters["ratio"] = decodeSeconds / parseSeconds;
    state.SetLabel(std::string("simdjson=") + simdjson::get_active_implementation()->name());
    if (g_parseSeconds > 0)
        state.counters["ratio_vs_ParseOnly"] = decodeSeconds / double(state.iterations()) / g_parseSeconds;
}
BENCHMARK(BM_DecodeTrackerInfos)->Unit(benchmark::kMillisecond);

// The conversion alone, from a document parsed once.
void BM_ConvertOnly(benchmark::State &state) {
    simdjson::dom::parser parser;
    const simdjson::dom::element root = parser.parse(text());
    for (auto _ : state) {
        QList<TrackerInfo> list = quick_records::trackerInfosOf(root);
        if (list.size() != kConnections)
            state.SkipWithError("wrong count");
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConvertOnly)->Unit(benchmark::kMillisecond);

// The strict reader over a JSON tree, for comparison.
void BM_StrictReaderOnJsonTree(benchmark::State &state) {
    for (auto _ : state) {
        const Json tree = Json::parse(text().data(), text().data() + text().size());
        benchmark::DoNotOptimize(trackerInfosOf(tree));
    }
}
BENCHMARK(BM_StrictReaderOnJsonTree)->Unit(benchmark::kMillisecond);

// A spilled answer that is one large object (a proxies map of 10,000
// members) converted to a JSON tree, as answers without a quick record
// reader are.
void BM_LargeObjectToJson(benchmark::State &state) {
    static const simdjson::padded_string proxies = [] {
        Json map = Json::object();
        for (int i = 0; i < kConnections; ++i)
            map["proxy-" + std::to_string(i)] = {{"name", "proxy-" + std::to_string(i)},
                                                 {"type", "Shadowsocks"},
                                                 {"udp", true},
                                                 {"history", Json::array()}};
        return simdjson::padded_string(Json{{"proxies", map}}.dump());
    }();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        const simdjson::dom::element document = parser.parse(proxies);
        benchmark::DoNotOptimize(quick_records::toJson(document));
    }
}
BENCHMARK(BM_LargeObjectToJson)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
