// Completion latency on a 20,000-line configuration: what one request costs
// after the 200 ms pause, for the YAML source (root keys, whose mapping
// spans the whole file; an entry's keys; a rule's target with the document's
// names read again, followed across an edit, or current) and the matcher.
#include "bench/bench_main.h"
#include "quillet/completion/clash_completion.h"
#include "quillet/completion/completion_matcher.h"

#include <QCoreApplication>

using namespace quillet;

namespace {

// The group loop names kGroups * 20 members, which equals kProxies, so each proxy sits in exactly
// one group; keep that product if either count changes.
constexpr int kProxies = 2000;
constexpr int kGroups = 100;

// About 20,000 lines: root keys, 2,000 proxies, 100 groups of 20 members,
// and rules to fill the rest.
QStringList configuration() {
    QStringList lines{"mixed-port: 7890", "allow-lan: true", "log-level: info", "dns:", "  enable: true", "proxies:"};
    for (int i = 0; i < kProxies; ++i) {
        // Splitting i over two octets keeps both in range: proxy 1999 gets 10.0.7.207.
        lines << QStringLiteral("  - name: proxy-%1").arg(i) << QStringLiteral("    type: ss")
              << QStringLiteral("    server: 10.0.%1.%2").arg(i / 256).arg(i % 256) << QStringLiteral("    port: 8388");
    }
    lines << QStringLiteral("proxy-groups:");
    for (int g = 0; g < kGroups; ++g) {
        lines << QStringLiteral("  - name: group-%1").arg(g) << QStringLiteral("    type: select")
              << QStringLiteral("    proxies:");
        for (int m = 0; m < 20; ++m)
            lines << QStringLiteral("      - proxy-%1").arg((g * 20 + m) % kProxies);
    }
    lines << QStringLiteral("rules:");
    // The sections above take 6 + 8000 + 1 + 2300 + 1 = 10308 lines, so 9691 rules follow.
    // Stopping at 19999 leaves room for the line that at() inserts, which makes 20,000.
    for (int r = 0; lines.size() < 19999; ++r)
        lines << QStringLiteral("  - DOMAIN-SUFFIX,site-%1.example.com,group-%2").arg(r).arg(r % kGroups);
    return lines;
}

struct Fixture {
    QStringList lines = configuration();

    // Builds a request as if text had just been typed as a new line at index line, with the caret
    // at its end. The insert goes into a copy, so the shared lines stay the same for every
    // benchmark; line may equal lines.size(), which appends.
    QuilletCompletionRequest at(qint64 line, const QString &text) const {
        QStringList copy = lines;
        copy.insert(line, text);
        QuilletCompletionRequest request;
        request.lines = std::make_shared<ListedLines>(copy);
        request.lineIndex = line;
        request.lineText = text;
        request.column = text.size();
        return request;
    }
};

// Built on the first call, which each caller makes before its timed loop.
const Fixture &fixture() {
    static const Fixture f;
    return f;
}

// Each iteration is a new document version, as after a keystroke.
void run(benchmark::State &state, QuilletCompletionRequest request, bool followEdit = false) {
    // One source serves the whole loop, so what it keeps from one version is there for the next.
    ClashCompletionSource source(editorSchemaRoot(EditorSchema::config));
    const qint64 line = request.lineIndex;
    // The callback ignores the version it is given and names the typed line every time; line is
    // captured by value because the callback outlives this statement.
    if (followEdit)
        request.editedSince = [line](qint64) { return EditedLines{line, 0, 0}; };
    qint64 version = 0;
    for (auto _ : state) {
        request.version = ++version;
        auto answer = source(request);
        benchmark::DoNotOptimize(answer);
    }
    state.counters["lines"] = double(request.lines->size());
}

void rootKeys(benchmark::State &state) { run(state, fixture().at(fixture().lines.size(), QStringLiteral("ti"))); }

// Index 8 falls inside proxy-0, between its type and server lines, and the four spaces match their
// indent.
void entryKeys(benchmark::State &state) { run(state, fixture().at(8, QStringLiteral("    ci"))); }

void ruleTargetNamesRead(benchmark::State &state) {
    run(state, fixture().at(fixture().lines.size(), QStringLiteral("  - DOMAIN,a.example.com,gro")));
}

void ruleTargetNamesFollowed(benchmark::State &state) {
    run(state, fixture().at(fixture().lines.size(), QStringLiteral("  - DOMAIN,a.example.com,gro")), true);
}

void ruleTargetSameVersion(benchmark::State &state) {
    QuilletCompletionRequest request =
        fixture().at(fixture().lines.size(), QStringLiteral("  - DOMAIN,a.example.com,gro"));
    // The version stays at 1, so only the first call of a run meets a source that has not seen it.
    request.version = 1;
    ClashCompletionSource source(editorSchemaRoot(EditorSchema::config));
    for (auto _ : state) {
        auto answer = source(request);
        benchmark::DoNotOptimize(answer);
    }
}

void rankPolicies(benchmark::State &state) {
    std::vector<QuilletSuggestion> candidates;
    for (int i = 0; i < kProxies + kGroups; ++i)
        candidates.push_back({QStringLiteral("proxy-%1").arg(i), QStringLiteral("ss"), std::nullopt});
    for (auto _ : state) {
        // No candidate contains "p1" as adjacent letters; in "proxy-1" the two are apart.
        auto ranked = rankSuggestions(QStringLiteral("p1"), candidates);
        benchmark::DoNotOptimize(ranked);
    }
    state.counters["candidates"] = double(candidates.size());
}

} // namespace

BENCHMARK(rootKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(entryKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(ruleTargetNamesRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ruleTargetNamesFollowed)->Unit(benchmark::kMillisecond);
BENCHMARK(ruleTargetSameVersion)->Unit(benchmark::kMillisecond);
BENCHMARK(rankPolicies)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
