// The configuration import over files of growing size: n proxies of four
// types (a quarter of them copies of existing custom proxies, a tenth
// sharing a name), n / 20 groups of 20 members, n rules naming groups,
// proxies and rule sets, 20 proxy and 20 rule providers, and the four
// override sections; the snapshot holds n existing proxies and n / 20 other
// groups. The time per item should stay flat as n grows (linear work).
// Also: numbering many proxies after one base name.

#include "veltrin/common/json.h"
#include "veltrin/profiles/custom_import.h"
#include "veltrin/profiles/proxy_naming.h"
#include "veltrin/yaml/yaml.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace veltrin;

namespace {

// Times the configuration import on generated input, and beside it the YAML reading alone and the
// naming of many proxies after one base. fixture() builds one input per size n: the proxies
// already held, and a file put together as Json and written out as YAML. A definition depends only
// on its index and name, so using an index from the held range again yields a copy of a held proxy
// under another name. The inputs are cached by size and built outside the timed loops.
Json proxyDefinition(int i, const std::string &name) {
    static const char *types[] = {"ss", "vmess", "trojan", "socks5"};
    Json p = Json::object();
    p["name"] = name;
    p["type"] = types[i % 4];
    p["server"] = "node" + std::to_string(i) + ".example.net";
    p["port"] = 10000 + i % 50000;
    switch (i % 4) {
    case 0:
        p["cipher"] = "aes-128-gcm";
        p["password"] = "pw" + std::to_string(i);
        break;
    case 1:
        // Counting from 100000000000 keeps the last UUID group at twelve digits: i = 5 gives
        // 100000000005.
        p["uuid"] = "00000000-0000-0000-0000-" + std::to_string(100000000000 + i);
        p["alterId"] = 0;
        p["cipher"] = "auto";
        p["ws-opts"] = Json{{"path", "/ws" + std::to_string(i)}, {"headers", Json{{"Host", "cdn.example.net"}}}};
        break;
    case 2:
        p["password"] = "pw" + std::to_string(i);
        p["sni"] = "sni.example.net";
        break;
    default:
        break;
    }
    return p;
}

struct Fixture {
    CustomImportInput input;
};

const Fixture &fixture(int n) {
    // Each size is built once, since the benchmark library may enter a function several times
    // while it settles the iteration count. References handed out stay valid, as a std::map does
    // not move its nodes when others are added.
    static std::map<int, Fixture> cache;
    auto found = cache.find(n);
    if (found != cache.end())
        return found->second;

    Fixture f;
    // Held proxies take the indexes n to 2n - 1: for n = 1000 their servers are node1000 to
    // node1999, while the file's own definitions start from 0.
    for (int i = 0; i < n; ++i)
        f.input.app.proxies.append(proxyDefinition(n + i, "existing " + std::to_string(i)));
    for (int g = 0; g < n / 20; ++g)
        f.input.app.groupNames.insert(QStringLiteral("Other %1").arg(g));
    // Ten labels of each kind are taken and the file below brings twenty, so sub0 to sub9 and set0
    // to set9 clash and the other ten of each do not.
    for (int p = 0; p < 10; ++p) {
        f.input.app.profileLabels.insert(QStringLiteral("sub%1").arg(p));
        f.input.app.ruleProviderLabels.insert(QStringLiteral("set%1").arg(p));
    }

    Json doc = Json::object();
    Json proxies = Json::array();
    for (int i = 0; i < n; ++i) {
        // An index ending in 9 takes the name before it: 8 and 9 both become "node 8", and no
        // proxy is called "node 9".
        const std::string name = i % 10 == 9 ? "node " + std::to_string(i - 1) : "node " + std::to_string(i);
        // A quarter are existing proxies under another name, port as text.
        Json p = i % 4 == 3 ? proxyDefinition(n + i, name) : proxyDefinition(i, name);
        // For n = 1000 and i = 3 the copy has the server and type of "existing 3" (node1003), but
        // its port is the text 11003 and not the number.
        if (i % 4 == 3)
            p["port"] = std::to_string(p["port"].get<int>());
        // Names the proxy after it: 0 points at node 1, and 7 at node 8, a name that two proxies
        // share.
        if (i % 7 == 0)
            p["dialer-proxy"] = "node " + std::to_string((i + 1) % n);
        proxies.push_back(std::move(p));
    }
    doc["proxies"] = std::move(proxies);
    Json groups = Json::array();
    for (int g = 0; g < n / 20; ++g) {
        Json members = Json::array();
        for (int m = 0; m < 20; ++m)
            members.push_back("node " + std::to_string(g * 20 + m));
        groups.push_back(Json{{"name", "Group " + std::to_string(g)},
                              {"type", g % 2 ? "url-test" : "select"},
                              {"proxies", std::move(members)},
                              {"use", Json::array({"sub" + std::to_string(g % 20)})},
                              {"url", "http://probe.example/generate_204"},
                              {"interval", 300}});
    }
    doc["proxy-groups"] = std::move(groups);
    Json proxyProviders = Json::object();
    Json ruleProviders = Json::object();
    for (int p = 0; p < 20; ++p) {
        proxyProviders["sub" + std::to_string(p)] =
            Json{{"type", "http"},
                 {"url", "https://sub.example.com/" + std::to_string(p)},
                 {"health-check", Json{{"enable", true}, {"url", "http://probe.example/generate_204"}}}};
        ruleProviders["set" + std::to_string(p)] =
            Json{{"type", "http"}, {"behavior", "domain"}, {"url", "https://rules.example.com/" + std::to_string(p)}};
    }
    doc["proxy-providers"] = std::move(proxyProviders);
    doc["rule-providers"] = std::move(ruleProviders);
    Json rules = Json::array();
    for (int r = 0; r < n; ++r) {
        // max keeps the divisor above zero when n is below 20 and there are no groups.
        const std::string target = "Group " + std::to_string(r % std::max(1, n / 20));
        switch (r % 4) {
        case 0:
            rules.push_back("DOMAIN-SUFFIX,site" + std::to_string(r) + ".example.com," + target);
            break;
        case 1:
            rules.push_back("RULE-SET,set" + std::to_string(r % 20) + "," + target);
            break;
        case 2:
            // r is even in this case, so the node name never ends in 9 and a proxy of that name
            // exists. r % 256 keeps the octet in range; the blocks repeat from r = 258 on.
            rules.push_back("IP-CIDR,10." + std::to_string(r % 256) + ".0.0/16,node " + std::to_string(r) +
                            ",no-resolve");
            break;
        default:
            rules.push_back("AND,((RULE-SET,set" + std::to_string(r % 20) + "),(NETWORK,udp)),REJECT");
            break;
        }
    }
    rules.push_back("MATCH,Group 0");
    doc["rules"] = std::move(rules);
    // node 3 and node 7, named in the dns and ntp sections, are both copies of held proxies.
    doc["dns"] = Json{{"enable", true},
                      {"enhanced-mode", "fake-ip"},
                      {"nameserver", Json::array({"https://dns.example/dns-query#node 3"})},
                      {"nameserver-policy", Json{{"rule-set:set1", "https://dns.example/dns-query"}}}};
    doc["ntp"] = Json{{"enable", true}, {"dialer-proxy", "node 7"}};
    doc["sniffer"] = Json{{"enable", true}, {"sniff", Json{{"http", Json{{"ports", Json::array({80})}}}}}};
    doc["tun"] = Json{{"mtu", 1500}, {"strict-route", true}};
    f.input.bytes = QByteArray::fromStdString(writeYaml(doc));
    return cache.emplace(n, std::move(f)).first->second;
}

void BM_ReadCustomProfileImport(benchmark::State &state) {
    const int n = int(state.range(0));
    const Fixture &f = fixture(n);
    for (auto _ : state) {
        CustomProfileImport result = readCustomProfileImport(f.input);
        benchmark::DoNotOptimize(result);
    }
    // Items are counted as n, though each pass also reads n + 1 rules and n / 20 groups, so the
    // rate serves to compare sizes.
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * f.input.bytes.size());
    state.SetComplexityN(n);
}
BENCHMARK(BM_ReadCustomProfileImport)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The YAML reading alone, for scale.
void BM_LoadYamlOnly(benchmark::State &state) {
    const Fixture &f = fixture(int(state.range(0)));
    for (auto _ : state) {
        Json document = loadPlainYaml(std::string_view(f.input.bytes.constData(), size_t(f.input.bytes.size())));
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_LoadYamlOnly)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_FreeNamesAfterOneBase(benchmark::State &state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        // Made anew in every pass, so names the calls may leave in the set do not carry over and
        // each pass starts with HK alone taken.
        ProxyNameSet taken(QSet<QString>{QStringLiteral("HK")});
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(freeProxyName(QStringLiteral("HK"), taken));
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}
BENCHMARK(BM_FreeNamesAfterOneBase)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
