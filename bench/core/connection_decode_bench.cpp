// Decoding 10,000 connections from one JSON array straight into records
// (simdjson on-demand), against a bare on-demand scan of the same text that
// visits every value and builds nothing. The counter "ratio" is decode time
// over the time of a bare scan run right before each decode.
#include "veltrin/core/ondemand_records.h"
#include "veltrin/models/runtime_lists.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>

using namespace veltrin;
namespace ond = simdjson::ondemand;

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

std::size_t scan(ond::value value) {
    std::size_t n = 0;
    switch (value.type()) {
    case ond::json_type::object:
        for (ond::field field : value.get_object()) {
            n += std::string_view(field.unescaped_key()).size();
            n += scan(field.value());
        }
        break;
    case ond::json_type::array:
        for (ond::value item : value.get_array())
            n += scan(item);
        break;
    case ond::json_type::string: n += std::string_view(value.get_string()).size(); break;
    case ond::json_type::number: n += std::size_t(double(value.get_double())) & 1; break;
    case ond::json_type::boolean: n += bool(value.get_bool()); break;
    case ond::json_type::null: n += bool(value.is_null()); break;
    }
    return n;
}

double g_scanSeconds = 0;

void BM_BareScan(benchmark::State &state) {
    ond::parser parser;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ond::document doc = parser.iterate(text());
        benchmark::DoNotOptimize(scan(doc.get_value()));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_scanSeconds = total / double(state.iterations());
    state.counters["MB"] = double(text().size()) / 1e6;
}
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

void BM_DecodeTrackerInfos(benchmark::State &state) {
    ond::parser parser;
    double decodeSeconds = 0, scanSeconds = 0;
    for (auto _ : state) {
        // A bare scan beside each decode, outside the timing: on a shared,
        // loaded machine the pair sees the same load, so "ratio" holds still
        // where two separate benchmarks would not.
        state.PauseTiming();
        const auto s0 = std::chrono::steady_clock::now();
        {
            ond::document doc = parser.iterate(text());
            benchmark::DoNotOptimize(scan(doc.get_value()));
        }
        scanSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        ond::document doc = parser.iterate(text());
        QList<TrackerInfo> list = ondemand_records::trackerInfosOf(doc.get_value());
        decodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (list.size() != kConnections)
            state.SkipWithError("wrong count");
        state.PauseTiming();
        list.clear(); // freeing the records is the holder's business
        state.ResumeTiming();
    }
    if (scanSeconds > 0)
        state.counters["ratio"] = decodeSeconds / scanSeconds;
    // Which kernels ran: the on-demand parser's structural scan and string
    // unescaping go through the implementation chosen at run time; only the
    // header-inlined iteration uses the one this file was compiled for.
    state.SetLabel(std::string("runtime=") + simdjson::get_active_implementation()->name() +
                   " inline=" SIMDJSON_STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION));
    if (g_scanSeconds > 0)
        state.counters["ratio_vs_BareScan"] = decodeSeconds / double(state.iterations()) / g_scanSeconds;
}
BENCHMARK(BM_DecodeTrackerInfos)->Unit(benchmark::kMillisecond);

// The strict reader over a JSON tree, for comparison.
void BM_StrictReaderOnJsonTree(benchmark::State &state) {
    for (auto _ : state) {
        const Json tree = Json::parse(text().data(), text().data() + text().size());
        benchmark::DoNotOptimize(trackerInfosOf(tree));
    }
}
BENCHMARK(BM_StrictReaderOnJsonTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
