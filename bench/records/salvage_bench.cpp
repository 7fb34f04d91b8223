// Cost of the tolerant decoder on a large stored record: 1,000 fields, one
// of them damaged. The strict reader stands for a generated record reader:
// one pass over the members, a kind check per field, failure on the first
// wrong value. And a damaged stored list through the settings reader:
// {"excludeSSIDs": [N x "wifi", 1]}, which must cost time linear in N; and
// damaged hotkeys beside a long sound list, which must cost time linear in
// the record's size, not damaged items times the rest.

#include "veltrin/common/json.h"
#include "veltrin/records/salvage.h"
#include "veltrin/settings/config.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

using namespace veltrin;

namespace {

constexpr int kFields = 1000;

struct Wide {
    std::vector<qint64> values;
};

const std::unordered_map<std::string, int> &fieldIndex() {
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> out;
        for (int i = 0; i < kFields; ++i)
            out.emplace("field" + std::to_string(i), i);
        return out;
    }();
    return index;
}

Wide readWide(const Json &json) {
    if (!json.is_object())
        throw std::runtime_error("expected an object");
    Wide w;
    w.values.assign(kFields, 0);
    for (auto it = json.begin(); it != json.end(); ++it) {
        const auto found = fieldIndex().find(it.key());
        if (found == fieldIndex().end() || it.value().is_null())
            continue;
        if (!it.value().is_number())
            throw std::runtime_error(it.key() + ": expected a number");
        w.values[size_t(found->second)] = it.value().get<std::int64_t>();
    }
    return w;
}

Json wideObject(int damagedAt) {
    Json j = Json::object();
    for (int i = 0; i < kFields; ++i) {
        if (i == damagedAt)
            j["field" + std::to_string(i)] = "damaged";
        else
            j["field" + std::to_string(i)] = i;
    }
    return j;
}

void BM_StrictReadSound(benchmark::State &state) {
    const Json j = wideObject(-1);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeSalvaging(QStringLiteral("bench"), j, readWide));
}
BENCHMARK(BM_StrictReadSound)->Unit(benchmark::kMicrosecond);

void BM_SalvageOneDamaged(benchmark::State &state) {
    const Json j = wideObject(int(state.range(0)));
    commonPrint().setEchoEnabled(false);
    commonPrint().setAttachedSink([](const Log &) {});
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeSalvaging(QStringLiteral("bench"), j, readWide));
    commonPrint().setAttachedSink({});
}
BENCHMARK(BM_SalvageOneDamaged)->Arg(0)->Arg(500)->Arg(999)->Unit(benchmark::kMillisecond);

void BM_SalvageDamagedList(benchmark::State &state) {
    Json list = Json::array();
    for (int i = 0; i < state.range(0); ++i)
        list.push_back("wifi");
    list.push_back(1);
    const Json j = {{"excludeSSIDs", list}};
    commonPrint().setEchoEnabled(false);
    commonPrint().setAttachedSink([](const Log &) {});
    for (auto _ : state)
        benchmark::DoNotOptimize(Config::fromJson(j));
    commonPrint().setAttachedSink({});
}
BENCHMARK(BM_SalvageDamagedList)->Arg(1000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A stored settings record whose long sound list comes first (as in a backup
// written with sorted keys) and whose hotkeys are damaged: range(0) network
// names, range(1) hotkeys, each with a key of the wrong kind.
void BM_SalvageDamagedBesideLongList(benchmark::State &state) {
    Json names = Json::array();
    for (int i = 0; i < state.range(0); ++i)
        names.push_back("wifi-" + std::to_string(i));
    Json hotkeys = Json::array();
    for (int i = 0; i < state.range(1); ++i)
        hotkeys.push_back(
            {{"action", "tun"}, {"key", "F" + std::to_string(i)}, {"modifiers", Json::array({"control"})}});
    const Json j = {{"excludeSSIDs", names}, {"hotKeyActions", hotkeys}};
    commonPrint().setEchoEnabled(false);
    commonPrint().setAttachedSink([](const Log &) {});
    for (auto _ : state)
        benchmark::DoNotOptimize(Config::fromJson(j));
    commonPrint().setAttachedSink({});
}
BENCHMARK(BM_SalvageDamagedBesideLongList)->Args({20000, 400})->Args({60000, 400})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
