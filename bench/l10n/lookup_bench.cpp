// Cost of reading texts through the accessors: every visible text goes
// through one lookup, so a screen of a few hundred texts multiplies it.
#include "veltrin/l10n/app_localizations.h"

#include <benchmark/benchmark.h>

namespace {

void ensureLoaded() {
    static const bool loaded = [] {
        veltrin::AppLocalizations::load(veltrin::l10n::AppLocale("en", QStringLiteral("US")));
        return true;
    }();
    (void)loaded;
}

void BM_Getter(benchmark::State &state) {
    ensureLoaded();
    const veltrin::AppLocalizations &l = veltrin::currentAppLocalizations();
    for (auto _ : state)
        benchmark::DoNotOptimize(l.dashboard());
}
BENCHMARK(BM_Getter);

void BM_MessageWithArgument(benchmark::State &state) {
    ensureLoaded();
    const veltrin::AppLocalizations &l = veltrin::currentAppLocalizations();
    for (auto _ : state)
        benchmark::DoNotOptimize(l.emptyTip(QStringLiteral("Name")));
}
BENCHMARK(BM_MessageWithArgument);

void BM_PluralMessage(benchmark::State &state) {
    ensureLoaded();
    const veltrin::AppLocalizations &l = veltrin::currentAppLocalizations();
    qint64 n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(l.proxiesCount(++n % 7, QStringLiteral("many")));
}
BENCHMARK(BM_PluralMessage);

} // namespace

BENCHMARK_MAIN();
