// Rule text of a large subscription: 100,000 rules in the mix real
// subscriptions have (mostly domain and IP rules, some with options, a few
// logical and rule-set rules), parsed into records and written back, and
// the quick editor's list text round trip over the same rules.

#include "veltrin/config/rule.h"
#include "veltrin/config/rule_list.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using namespace veltrin;

namespace {

constexpr int kRules = 100000;

const QStringList &ruleTexts() {
    static const QStringList texts = [] {
        QStringList out;
        out.reserve(kRules);
        for (int i = 0; i < kRules; ++i) {
            switch (i % 10) {
            case 0:
            case 1:
            case 2:
                out.append(QStringLiteral("DOMAIN-SUFFIX,cdn%1.example-host.com,Proxy").arg(i));
                break;
            case 3:
                out.append(QStringLiteral("DOMAIN,api%1.service.net,DIRECT").arg(i));
                break;
            case 4:
                out.append(QStringLiteral("DOMAIN-KEYWORD,tracker%1,REJECT").arg(i));
                break;
            case 5:
                out.append(QStringLiteral("IP-CIDR,10.%1.%2.0/24,DIRECT,no-resolve").arg(i % 256).arg(i / 256 % 256));
                break;
            case 6:
                out.append(QStringLiteral("IP-CIDR6,2001:db8:%1::/48,Proxy,src,no-resolve").arg(i % 65536, 0, 16));
                break;
            case 7:
                out.append(QStringLiteral("GEOSITE,category-%1,Proxy").arg(i % 500));
                break;
            case 8:
                out.append(QStringLiteral("AND,((DOMAIN-KEYWORD,ads%1),(NETWORK,UDP)),REJECT").arg(i));
                break;
            default:
                out.append(QStringLiteral("RULE-SET,set%1,Proxy,no-resolve").arg(i % 300));
                break;
            }
        }
        return out;
    }();
    return texts;
}

void BM_ParseAndSerialise(benchmark::State &state) {
    const QStringList &texts = ruleTexts();
    for (auto _ : state) {
        qsizetype total = 0;
        qint64 id = 1;
        for (const QString &text : texts)
            total += Rule::parse(text, id++).rawValue().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_ParseAndSerialise)->Unit(benchmark::kMillisecond);

// The same with a new id drawn per rule, as the configuration summary does.
void BM_ParseWithNewIds(benchmark::State &state) {
    const QStringList &texts = ruleTexts();
    for (auto _ : state) {
        QList<Rule> rules;
        rules.reserve(texts.size());
        for (const QString &text : texts)
            rules.append(Rule::parse(text));
        benchmark::DoNotOptimize(rules.data());
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_ParseWithNewIds)->Unit(benchmark::kMillisecond);

QList<Rule> parsedRules() {
    QList<Rule> rules;
    rules.reserve(ruleTexts().size());
    qint64 id = 1;
    for (const QString &text : ruleTexts())
        rules.append(Rule::parse(text, id++));
    return rules;
}

void BM_EncodeRuleList(benchmark::State &state) {
    const QList<Rule> rules = parsedRules();
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeRuleList(rules).size());
    state.SetItemsProcessed(state.iterations() * rules.size());
}
BENCHMARK(BM_EncodeRuleList)->Unit(benchmark::kMillisecond);

// Saving the quick editor's text: every line read back, every id reused.
void BM_CheckRuleList(benchmark::State &state) {
    const QList<Rule> rules = parsedRules();
    const QString text = encodeRuleList(rules);
    for (auto _ : state)
        benchmark::DoNotOptimize(checkRuleList(text, rules).rules.size());
    state.SetItemsProcessed(state.iterations() * rules.size());
}
BENCHMARK(BM_CheckRuleList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
