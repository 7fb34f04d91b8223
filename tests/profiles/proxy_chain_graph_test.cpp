/*
 * Exercises proxy chains from judging to rewriting. `ProxyChainGraph::fromRaw` turns a
 * configuration into lookup tables of groups, leaf proxies, defaults and unreadable filters, and
 * `issuesOf` judges chains against them. `applyProxyChains` then edits the configuration itself:
 * good chains add proxy copies that dial through the previous hop, together with groups holding
 * them, while faulty ones add at most a rejecting group. `proxyChainSaveIssue` judges a single
 * chain before it is stored, with or without a graph.
 */
#include "tests/support/json_text.h"
#include "veltrin/common/json.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/profiles/proxy_chain_graph.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

using Kind = ProxyChainIssueKind;

// Issues are keyed by id, so the default id joins name and hops: chain "c" over X and A gets
// "cX/A". Chains sharing both name and hops need explicit ids to stay apart.
ProxyChain chain(const QString &name, const QStringList &hops, bool enabled = true, const QString &id = {}) {
    return ProxyChain(id.isEmpty() ? name + hops.join(u'/') : id, name, hops, enabled);
}

// Judges the chain on its own, so a name clash found here comes from the configuration, not from
// another chain.
std::optional<ProxyChainIssue> issueOf(const ProxyChainGraph &graph, const ProxyChain &c) {
    const auto issues = graph.issuesOf({c});
    return issues.contains(c.id()) ? std::optional(issues.value(c.id())) : std::nullopt;
}

// Deliberately untidy: the entry 7 is no object and must be passed over, types come in mixed case,
// Cyc1 and Cyc2 contain each other, and Cyc2 is hidden.
const Json kGraphConfig = veltrin::test::parse(R"({
  "proxies": [{"name": "A", "type": "ss"}, {"name": "B", "type": "SS"}, {"name": "X", "type": "Direct"}, 7],
  "proxy-providers": {"p1": {}},
  "proxy-groups": [
    {"name": "OnlyDirect", "type": "select", "proxies": ["DIRECT"]},
    {"name": "OneAndDirect", "type": "select", "proxies": ["A", "DIRECT"]},
    {"name": "Prov", "type": "select", "use": ["p1"]},
    {"name": "HasProv", "type": "select", "proxies": ["Prov", "A"]},
    {"name": "Cyc1", "type": "select", "proxies": ["Cyc2", "A"]},
    {"name": "Cyc2", "type": "select", "proxies": ["Cyc1", "B"], "hidden": true},
    {"name": "WithX", "type": "url-test", "proxies": ["X", "A"]}
  ]})");

TEST(ProxyChainGraphTest, HopsAndNamesAreCheckedAsTheCoreWouldSeeThem) {
    const ProxyChainGraph graph = ProxyChainGraph::fromRaw(kGraphConfig);
    // The built-in DIRECT is left out of the leaves, so a group that holds it beside a real proxy
    // can still be chained.
    EXPECT_EQ(graph.leaves.at("OneAndDirect"), std::vector<std::string>{"A"});
    // The walk goes depth first in member order: Cyc2 comes first, its link back to Cyc1 is
    // skipped, it gives B, and then Cyc1 adds its own A.
    EXPECT_EQ(graph.leaves.at("Cyc1"), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(graph.visibleGroups.size(), 6u);

    struct Case {
        ProxyChain chain;
        std::optional<ProxyChainIssue> issue;
    };
    // The first hop is only dialed through, so nearly anything goes there; later hops have to be
    // copied, which needs leaves known from the configuration. A direct-type proxy such as X
    // spoils its whole group, and the issue names that group, whereas a provider issue names the
    // inner group "Prov". Names are taken by proxies, groups (hidden ones too), providers and
    // built-in words, with MATCH compared without case.
    const Case cases[] = {
        {chain("c", {"X", "A"}), std::nullopt},    // a direct entry is used as it is
        {chain("c", {"Prov", "A"}), std::nullopt}, // so is a provider-backed one
        {chain("c", {"A", "Cyc1"}), std::nullopt},
        {chain("c", {"B", "OneAndDirect"}), std::nullopt},
        {chain("c", {"A", "OnlyDirect"}), ProxyChainIssue{Kind::unchainableHop, "OnlyDirect"}},
        {chain("c", {"A", "X"}), ProxyChainIssue{Kind::unchainableHop, "X"}},
        {chain("c", {"A", "WithX"}), ProxyChainIssue{Kind::unchainableHop, "WithX"}},
        {chain("c", {"A", "Prov"}), ProxyChainIssue{Kind::providerHop, "Prov"}},
        {chain("c", {"A", "HasProv", "B"}), ProxyChainIssue{Kind::providerHop, "Prov"}},
        {chain("c", {"A", "nowhere"}), ProxyChainIssue{Kind::missingHop, "nowhere"}},
        {chain("c", {"A", "B", "A"}), ProxyChainIssue{Kind::repeatedHop, "c"}},
        {chain("MaTcH", {"A", "B"}), ProxyChainIssue{Kind::nameTaken, "MaTcH"}},
        {chain("A", {"A", "B"}), ProxyChainIssue{Kind::nameTaken, "A"}},
        {chain("Cyc2", {"A", "B"}), ProxyChainIssue{Kind::nameTaken, "Cyc2"}},
        {chain("p1", {"A", "B"}), ProxyChainIssue{Kind::nameTaken, "p1"}},
        {chain("REJECT-DROP", {"A", "B"}), ProxyChainIssue{Kind::nameTaken, "REJECT-DROP"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(issueOf(graph, c.chain), c.issue)
            << c.chain.name().toStdString() << " " << c.chain.hops().join(u',').toStdString();

    // The first enabled chain keeps a name; a disabled one takes it from nobody.
    const auto issues = graph.issuesOf({chain("n", {"A", "B"}, true, "1"), chain("n", {"B", "A"}, true, "2"),
                                        chain("m", {"A", "B"}, false, "3"), chain("m", {"B", "A"}, true, "4")});
    EXPECT_EQ(issues.keys(), QList<QString>{"2"});
    EXPECT_EQ(issues.value("2"), (ProxyChainIssue{Kind::nameTaken, "n"}));
}

TEST(ProxyChainGraphTest, FiltersReadOnlyWhatBothDialectsAgreeOn) {
    for (const char *readable : {"(?im)^hk", "[a-z]+", "\\.", "a`b", "[\\]]"})
        EXPECT_TRUE(readFilterPatterns(Json(readable)).has_value()) << readable;
    // The backquote separates patterns, and a single unreadable part spoils the whole filter, as
    // in the last entry, where "(?i)a" alone would do.
    for (const char *unreadable : {"(?x)abc", "\\d+", "[a-z-[aeiou]]", "\\p{L}", "(unclosed", "(?i)a`\\b"})
        EXPECT_FALSE(readFilterPatterns(Json(unreadable)).has_value()) << unreadable;
    // A missing or empty filter is readable and holds no patterns; this must not be confused with
    // an unreadable one.
    EXPECT_TRUE(readFilterPatterns(Json()).value().empty());
    EXPECT_TRUE(readFilterPatterns(Json("")).value().empty());

    // A flag group applies to its own part only; members come in byte order;
    // exclude-type compares adapter words.
    const Json config = veltrin::test::parse(R"({
      "proxies": [{"name": "us", "type": "ss"}, {"name": "jp4", "type": "ss"}, {"name": "hk2", "type": "vmess"},
                  {"name": "JP3", "type": "ss"}, {"name": "HK1", "type": "trojan"}],
      "proxy-groups": [
        {"name": "All", "type": "select", "include-all": true, "filter": "(?i)hk`jp"},
        {"name": "NoVmess", "type": "select", "include-all-proxies": true, "exclude-type": " Shadowsocks | vmess "},
        {"name": "Tests", "type": "select", "proxies": ["All", "NoVmess"], "exclude-type": "URL-Test|selector"}
      ]})");
    const ProxyChainGraph graph = ProxyChainGraph::fromRaw(config);
    // The first part ignores case and takes HK1 and hk2; the second does not, so it takes jp4 but
    // leaves JP3. Upper-case letters sort before lower-case ones in byte order, hence HK1 first.
    EXPECT_EQ(graph.pinnedMembers.at("All"), (std::vector<std::string>{"HK1", "hk2", "jp4"}));
    // The words are trimmed and "Shadowsocks" stands for type ss, so us, jp4 and JP3 go, hk2 goes
    // as vmess, and the trojan entry stays.
    EXPECT_EQ(graph.leaves.at("NoVmess"), std::vector<std::string>{"HK1"});
    EXPECT_EQ(graph.selectDefaults.at("All"), "HK1");
    // Both members are select groups, which "selector" excludes. The group still has an entry in
    // the table, but with no default in it.
    EXPECT_EQ(graph.selectDefaults.at("Tests"), std::nullopt);

    // One unreadable include-all filter flags every chain, enabled or not.
    Json broken = config;
    broken["proxy-groups"][1]["filter"] = "\\w";
    const ProxyChainGraph flagged = ProxyChainGraph::fromRaw(broken);
    EXPECT_EQ(flagged.unreadableGroup, "NoVmess");
    EXPECT_EQ(issueOf(flagged, chain("c", {"us", "jp4"}, false)), (ProxyChainIssue{Kind::unreadableFilter, "NoVmess"}));
}

// A subscription's filter must not stall the configuration build: a match
// that runs out of steps, or a filter whose matching outlasts its time,
// reads as unreadable rather than as "no match".
TEST(ProxyChainGraphTest, AFilterThatRunsAwayCountsAsUnreadable) {
    // The nested repeat can split a run of n letters in 2^(n-1) ways, 4 for three letters, and the
    // final b makes each of them fail, so the long name exhausts the matcher.
    const Json config = veltrin::test::parse(R"({
      "proxies": [{"name": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "type": "ss"}, {"name": "hk", "type": "ss"}],
      "proxy-groups": [
        {"name": "Quick", "type": "select", "include-all": true, "filter": "hk"},
        {"name": "Runaway", "type": "select", "include-all": true, "filter": "(a+)+$"},
        {"name": "Excluding", "type": "select", "proxies": ["hk"], "exclude-filter": "(a+)+$"}
      ]})");
    const ProxyChainGraph graph = ProxyChainGraph::fromRaw(config);
    EXPECT_EQ(graph.unreadableGroup, "Runaway");
    // This table is keyed by group name, unlike the result of `issuesOf`, which is keyed by chain
    // id.
    EXPECT_EQ(graph.issues.at("Runaway"), (ProxyChainIssue{Kind::unreadableFilter, "Runaway"}));
    EXPECT_EQ(graph.leaves.at("Quick"), std::vector<std::string>{"hk"});
    // "hk" alone matches quickly, so the exclude filter reads.
    EXPECT_EQ(graph.leaves.at("Excluding"), std::vector<std::string>{"hk"});

    Json quickOnly = config;
    // Removes "Runaway" but keeps "Excluding" with the same pattern: what counts is how matching
    // goes on the names at hand, not the look of the pattern.
    quickOnly["proxy-groups"].erase(1);
    EXPECT_EQ(ProxyChainGraph::fromRaw(quickOnly).unreadableGroup, std::nullopt);
    // With no time at all even the quick filter is given up.
    EXPECT_EQ(ProxyChainGraph::fromRaw(quickOnly, std::chrono::milliseconds(0)).unreadableGroup, "Quick");
}

// Runs `work` on a thread with a small stack: a walk that recursed once per
// level would overflow it long before the end of the chain.
template <typename F> void onSmallStack(F work) {
    // Waiting for the thread before returning keeps the caller's locals, which `work` captures by
    // reference, alive while it runs. The assertion needs a function returning void, and its
    // failure leaves only this helper, not the calling test.
    std::unique_ptr<QThread> thread(QThread::create(std::move(work)));
    // Must be set before the start. 512 KiB over 20000 levels leaves about 26 bytes per level, too
    // little for a call frame each.
    thread->setStackSize(512 * 1024);
    thread->start();
    ASSERT_TRUE(thread->wait());
}

TEST(ProxyChainGraphTest, DeepNestingAndSelectDefaultsNeedNoRecursion) {
    // Built as text: the tests' own JSON code is unoptimised.
    const int depth = 20000;
    std::string text = R"({"proxies": [{"name": "leaf", "type": "ss"}], "proxy-groups": [)";
    // Links g0 to g1 and so on up to g19999, which holds the leaf. The depth lies in the names
    // alone; the JSON itself nests just four levels.
    for (int i = 0; i < depth; ++i) {
        const std::string next = i + 1 < depth ? "g" + std::to_string(i + 1) : "leaf";
        text += (i ? "," : "") + std::string(R"({"name": "g)") + std::to_string(i) +
                R"(", "type": "select", "proxies": [")" + next + "\"]}";
    }
    text += "]}";
    Json config = parseBoundedJson(text);
    // Optionals let the worker thread build the graphs while the test thread reads them after the
    // wait.
    std::optional<ProxyChainGraph> graph, cyclic;
    onSmallStack([&] { graph = ProxyChainGraph::fromRaw(config); });
    EXPECT_EQ(graph->leaves.at("g0"), std::vector<std::string>{"leaf"});
    EXPECT_EQ(graph->defaultLeafOf("g0"), "leaf");

    // The last group now points back to g0, so no leaf can be reached. Both the leaf walk and the
    // default walk have to notice the loop and end.
    config["proxy-groups"].back()["proxies"] = Json::array({"g0"}); // now a cycle
    onSmallStack([&] { cyclic = ProxyChainGraph::fromRaw(config); });
    EXPECT_EQ(cyclic->issues.at("g0").kind, Kind::unchainableHop);
    EXPECT_EQ(cyclic->defaultLeafOf("g0"), std::nullopt);
}

// Takes the configuration by value, so the shared constants stay untouched, and passes the chains
// as JSON objects, the form `applyProxyChains` reads.
Json apply(Json config, const QList<ProxyChain> &chains) {
    QList<Json> objects;
    for (const ProxyChain &c : chains)
        objects.push_back(c.toJson());
    applyProxyChains(config, objects);
    return config;
}

// Five proxies and three groups, so added entries start at index 5 and index 3; the tests below
// depend on these counts.
const Json kRewriteConfig = veltrin::test::parse(R"({
  "proxies": [{"name": "A", "type": "ss"}, {"name": "B", "type": "ss", "dialer-proxy": "x", "port": 1},
              {"name": "C", "type": "ss"}, {"name": "D", "type": "ss"}, {"name": "F", "type": "ss"}],
  "proxy-groups": [
    {"name": "G", "type": "url-test", "proxies": ["B", "C"], "url": "https://t.example", "interval": 300},
    {"name": "E", "type": "select", "proxies": ["D", "F"], "default-selected": "F"},
    {"name": "R", "type": "relay", "proxies": ["D", "F"]}
  ],
  "rules": ["MATCH,Home"]})");

TEST(ProxyChainRewriteTest, ChainsBecomeCopiesDialingThroughTheHopBefore) {
    // A is used as it is. Copies of G's members B and C dial through A and sit in "Home · 1";
    // copies of E's members D and F dial through that group. This gives 5 + 2 + 2 proxies and 3 +
    // 2 groups.
    const Json out = apply(kRewriteConfig, {chain("Home", {"A", "G", "E"})});
    const Json proxies = Json(out["proxies"]);
    ASSERT_EQ(proxies.size(), 9u);
    // The copy's dialer is replaced by the hop before it, while other fields such as the port are
    // carried over.
    EXPECT_EQ(proxies[5],
              veltrin::test::parse(R"({"name": "B · Home 1", "type": "ss", "dialer-proxy": "A", "port": 1})"));
    EXPECT_EQ(proxies[6], veltrin::test::parse(R"({"name": "C · Home 1", "type": "ss", "dialer-proxy": "A"})"));
    EXPECT_EQ(proxies[7], veltrin::test::parse(R"({"name": "D · Home", "type": "ss", "dialer-proxy": "Home · 1"})"));
    EXPECT_EQ(proxies[8]["name"], "F · Home");
    EXPECT_EQ(out["proxies"][1]["dialer-proxy"], "x"); // the original keeps its own
    const Json groups = out["proxy-groups"];
    ASSERT_EQ(groups.size(), 5u);
    // A middle hop keeps its group's type and test settings but is hidden, since it serves only as
    // a dialer for the next hop.
    EXPECT_EQ(groups[3].dump(),
              veltrin::test::parse(R"({"url": "https://t.example", "interval": 300, "name": "Home · 1",
        "type": "url-test", "proxies": ["B · Home 1", "C · Home 1"], "hidden": true})")
                  .dump());
    // The exit group bears the chain's own name, so the unchanged rule "MATCH,Home" now leads into
    // the chain. Its default must be renamed to the copy, as F itself is not a member.
    EXPECT_EQ(groups[4], veltrin::test::parse(R"({"name": "Home", "type": "select", "proxies": ["D · Home", "F · Home"],
        "default-selected": "F · Home"})"));
    EXPECT_EQ(out["rules"], kRewriteConfig["rules"]);

    struct Case {
        QList<ProxyChain> chains;
        QStringList addedProxies;
        Json addedGroups;
    };
    const Case cases[] = {
        // Two hops: copies of the exit dial through the entry.
        {{chain("Home", {"A", "E"})},
         {"D · Home", "F · Home"},
         veltrin::test::parse(R"([{"name": "Home", "type": "select", "proxies": ["D · Home", "F · Home"],
                          "default-selected": "F · Home"}])")},
        // A single-proxy exit; a relay exit gives a select group.
        {{chain("One", {"A", "C"}), chain("Rel", {"A", "R"})},
         {"C · One", "D · Rel", "F · Rel"},
         veltrin::test::parse(R"([{"name": "One", "type": "select", "proxies": ["C · One"]},
                         {"name": "Rel", "type": "select", "proxies": ["D · Rel", "F · Rel"]}])")},
        // Taken copy names get a number; two chains sharing an exit get their own copies.
        {{chain("A", {"B", "C"}, true, "bad"), chain("Home", {"A", "C"}), chain("Work", {"B", "C"})},
         {"C · Home", "C · Work"},
         veltrin::test::parse(R"([{"name": "Home", "type": "select", "proxies": ["C · Home"]},
                         {"name": "Work", "type": "select", "proxies": ["C · Work"]}])")},
    };
    // Compares only what was appended: proxies from index 5 and groups from index 3. In the last
    // case chain "A" bears a proxy's name, so it adds nothing, not even a placeholder.
    for (const Case &c : cases) {
        const Json result = apply(kRewriteConfig, c.chains);
        QStringList added;
        for (std::size_t i = 5; i < result["proxies"].size(); ++i)
            added.push_back(QString::fromStdString(result["proxies"][i]["name"].get<std::string>()));
        EXPECT_EQ(added, c.addedProxies);
        Json addedGroups = Json::array();
        for (std::size_t i = 3; i < result["proxy-groups"].size(); ++i)
            addedGroups.push_back(result["proxy-groups"][i]);
        EXPECT_EQ(addedGroups, c.addedGroups) << addedGroups.dump();
    }

    // With both "C · Home" and "C · Home 2" taken, the search has to go on to 3.
    Json clashing = kRewriteConfig;
    clashing["proxies"].push_back({{"name", "C · Home"}, {"type", "ss"}});
    clashing["proxies"].push_back({{"name", "C · Home 2"}, {"type", "ss"}});
    const Json renamed = apply(clashing, {chain("Home", {"A", "C"})});
    EXPECT_EQ(renamed["proxies"].back()["name"], "C · Home 3");
}

TEST(ProxyChainRewriteTest, FaultyChainsOnlyAddRejectingGroupsWhereTheNameIsFree) {
    // Nothing enabled: byte for byte the same.
    EXPECT_EQ(apply(kRewriteConfig, {chain("Home", {"A", "E"}, false)}).dump(), kRewriteConfig.dump());
    // Handed over directly because `apply` starts from `ProxyChain` objects. This single-hop
    // object adds neither copies nor a placeholder.
    QList<Json> unreadable{veltrin::test::parse(R"({"id": "x", "name": "Home", "hops": ["A"]})")};
    Json same = kRewriteConfig;
    applyProxyChains(same, unreadable);
    EXPECT_EQ(same.dump(), kRewriteConfig.dump());

    Json withAll = kRewriteConfig;
    withAll["proxy-groups"].push_back({{"name", "All"}, {"type", "select"}, {"include-all", true}});
    // Two faulty chains named "Bad" share one placeholder, and the faulty "Home" must not take the
    // name from the good one after it. REJECT makes traffic sent to a broken chain fail instead of
    // leaving by another route.
    const Json out = apply(withAll, {chain("Bad", {"A", "missing"}), chain("Bad", {"A", "A"}, true, "2"),
                                     chain("G", {"A", "missing"}), chain("Home", {"A", "missing"}, true, "3"),
                                     chain("Home", {"A", "E"})});
    // A good chain pins the include-all group to the proxies before the copies.
    EXPECT_EQ(out["proxy-groups"][3]["proxies"], Json::array({"A", "B", "C", "D", "F"}));
    // Only "Bad" is a placeholder: G names a group, Home a good chain.
    const Json groups = out["proxy-groups"];
    EXPECT_EQ(groups.back(), veltrin::test::parse(R"({"name": "Bad", "type": "select", "proxies": ["REJECT"]})"));
    EXPECT_EQ(groups[groups.size() - 2]["name"], "Home");

    // Without a good chain no copies appear, so the include-all group needs no pinning; four
    // groups plus the placeholder make five.
    const Json faultyOnly = apply(withAll, {chain("Bad", {"A", "missing"})});
    EXPECT_EQ(faultyOnly["proxies"], withAll["proxies"]);
    EXPECT_EQ(faultyOnly["proxy-groups"][3], withAll["proxy-groups"][3]);
    EXPECT_EQ(faultyOnly["proxy-groups"].size(), 5u);
}

TEST(ProxyChainRewriteTest, IncludeAllGroupsArePinnedBeforeCopiesAreAdded) {
    const Json config = veltrin::test::parse(R"({
      "proxies": [{"name": "b", "type": "ss"}, {"name": "a", "type": "ss"}, {"name": "z", "type": "direct"}],
      "proxy-providers": {"p": {}},
      "proxy-groups": [
        {"name": "All", "type": "select", "include-all": true, "proxies": ["z"], "exclude-type": "direct"},
        {"name": "None", "type": "select", "include-all-proxies": true, "filter": "nomatch", "empty-fallback": "DIRECT"},
        {"name": "Nada", "type": "select", "include-all-proxies": true, "filter": "nomatch"},
        {"name": "FromProv", "type": "select", "include-all": true, "filter": "nomatch", "use": ["p"]}
      ]})");
    const Json out = apply(config, {chain("c", {"a", "b"})});
    // The explicit z stays first, followed by all proxies in byte order, hence z twice. The
    // exclude-type is left in place, not applied to the list, and the provider half of include-all
    // lives on as include-all-providers.
    EXPECT_EQ(out["proxy-groups"][0].dump(),
              veltrin::test::parse(R"({"name": "All", "type": "select", "proxies": ["z", "a", "b", "z"],
                              "exclude-type": "direct", "include-all-providers": true})")
                  .dump());
    // A filter that matches nothing must still leave a member: the empty-fallback if given,
    // otherwise COMPATIBLE. A group that also uses a provider may keep an empty list.
    EXPECT_EQ(out["proxy-groups"][1]["proxies"], Json::array({"DIRECT"}));
    EXPECT_EQ(out["proxy-groups"][2]["proxies"], Json::array({"COMPATIBLE"}));
    EXPECT_EQ(out["proxy-groups"][3]["proxies"], Json::array());
    // If the flag stayed, the group would also take in the new copy "b · c".
    EXPECT_FALSE(out["proxy-groups"][1].contains("include-all-proxies"));
    EXPECT_EQ(out["proxies"].back()["name"], "b · c");
}

// A save judges the chain alone first, then the exact names of the other
// stored chains, enabled or not; without a graph only the names count.
TEST(ProxyChainGraphTest, ASaveMeetsTheChainsOwnIssueThenAnotherChainsName) {
    const ProxyChainGraph graph = ProxyChainGraph::fromRaw(kGraphConfig);
    const QList<ProxyChain> stored = {chain("Home", {"A", "B"}, false, "h"), chain("Work", {"A", "B"}, true, "w")};
    struct Case {
        const ProxyChainGraph *graph;
        ProxyChain chain;
        std::optional<ProxyChainIssue> issue;
    };
    // The second row reuses the stored id "h", so it is an edit and does not clash with itself.
    // "home" differs in case and is free. Without a graph the unknown hops x and y go unjudged.
    // Unlike in `issuesOf`, the disabled "Home" does hold its name here.
    const Case cases[] = {
        {&graph, chain("Home", {"B", "A"}, true, "new"), ProxyChainIssue{Kind::nameTaken, "Home"}},
        {&graph, chain("Home", {"B", "A"}, true, "h"), std::nullopt},
        {&graph, chain("Home", {"A", "nowhere"}, true, "new"), ProxyChainIssue{Kind::missingHop, "nowhere"}},
        {&graph, chain("home", {"A", "B"}, true, "new"), std::nullopt},
        {nullptr, chain("Work", {"x", "y"}, true, "new"), ProxyChainIssue{Kind::nameTaken, "Work"}},
        {nullptr, chain("Other", {"x", "y"}, true, "new"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(proxyChainSaveIssue(c.graph, stored, c.chain), c.issue) << c.chain.name().toStdString();
}

} // namespace
