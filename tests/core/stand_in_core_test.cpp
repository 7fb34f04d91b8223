// The stand-in core runs the configuration it is given: what it reports
// about groups, picks, providers, delays, connections and its feeds follows
// the applied YAML, and a configuration it cannot read is refused as the
// core refuses one.
#include "core_fixture.h"
#include "tests/support/stand_in_delay.h"
#include "veltrin/payloads/connection.h"

#include <QFile>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Tests call start() once, then apply() or setup(). The reading helpers send a fresh request on
// each call, so what they return is the core's state at that moment.
class StandInCoreTest : public CoreTest {
protected:
    void start(const QByteArray &scenario = "{}") {
        connectCore(scenario);
        initCore();
    }

    // Writes the running configuration and applies it; gives the core's text.
    QString apply(const QByteArray &yaml, const Json &selected = Json::object()) {
        QFile file(appPath().configFilePath());
        // EXPECT rather than ASSERT, because the fatal form can only be used in a function that
        // returns void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(yaml);
        // Closing flushes the buffered bytes. The setup request below carries neither the YAML nor
        // a path, so the core can only find the configuration in this file, which has to be
        // complete before the request goes out.
        file.close();
        return setup({{"selected-map", selected}, {"test-url", "https://t.example.test"}, {"skip-cert-verify", false}});
    }
    QString setup(const Json &params) {
        return await(client_->invokeAs<QString>(CoreMethod::setupConfig, params)).value_or(QStringLiteral("<none>"));
    }

    Json call(CoreMethod method, std::optional<Json> arguments = std::nullopt) {
        const std::optional<CoreResult> result = await(client_->invoke(method, std::move(arguments)));
        return result ? result->value : Json();
    }
    Json proxies() { return call(CoreMethod::getProxies)["proxies"]; }
    Json change(const char *group, const char *proxy) {
        return call(CoreMethod::changeProxy, Json{{"group-name", group}, {"proxy-name", proxy}});
    }
    QList<TrackerInfo> connections() {
        return await(client_->call<CoreMethod::getConnections>()).value_or(QList<TrackerInfo>());
    }
};

constexpr QByteArrayView kGroups = R"(
mode: rule
proxies:
  - {name: hk-1, type: ss, server: hk.example.test, port: 8388}
  - {name: hk-2, type: vmess, server: hk.example.test, port: 443}
  - {name: us-2, type: trojan, server: us.example.test, port: 443}
  - {name: sg-fail, type: vless, server: sg.example.test, port: 443}
proxy-providers:
  extra:
    type: inline
    payload:
      - {name: jp-1, type: ss, server: jp.example.test, port: 1}
      - {name: jp-2, type: hysteria2, server: jp.example.test, port: 2}
      - {name: de-timeout, type: ss, server: de.example.test, port: 3}
proxy-groups:
  - {name: Pick, type: select, proxies: [Fast, hk-1, us-2, Nowhere]}
  - {name: Fast, type: url-test, proxies: [hk-1, hk-2, us-2, sg-fail], url: 'https://probe.example.test/204'}
  - {name: Backup, type: fallback, proxies: [sg-fail, hk-1, hk-2]}
  - {name: Spread, type: load-balance, proxies: [hk-1, hk-2]}
  - {name: Chain, type: relay, proxies: [hk-1, us-2]}
  - {name: Japan, type: select, use: [extra], filter: '^jp-', exclude-type: hysteria2}
  - {name: Empty, type: select, use: [missing]}
  - {name: Everything, type: select, include-all: true, hidden: true}
rules:
  - DOMAIN-SUFFIX,video.example.org,Japan
  - DOMAIN,api.example.net,DIRECT
  - MATCH,Pick
)";

} // namespace

TEST_F(StandInCoreTest, GetProxiesReportsTheAppliedGroupsWithTheCoresTypesAndPicks) {
    start();
    ASSERT_EQ(apply(kGroups.toByteArray(), {{"Pick", "us-2"}, {"Fast", "hk-1"}}), QString());
    const Json listing = call(CoreMethod::getProxies);
    const Json &all = listing["proxies"];
    struct Case {
        const char *group;
        const char *type;
        std::vector<std::string> members;
        Json now; // null: the group reports none
    };
    // Members are compared in order. Nowhere drops out of Pick because nothing defines it. Japan
    // draws on three provider proxies: the filter keeps jp-1 and jp-2, then exclude-type removes
    // jp-2 as hysteria2. Everything takes the configuration's four proxies first and the
    // provider's three after them, and with no selection its first member is the pick.
    const Case cases[] = {
        // A selection in the map is taken for a selector only.
        {"Pick", "Selector", {"Fast", "hk-1", "us-2"}, "us-2"},
        // url-test takes its fastest member (us-2: 89 ms), fallback the
        // first that answers (sg-fail always times out).
        {"Fast", "URLTest", {"hk-1", "hk-2", "us-2", "sg-fail"}, "us-2"},
        {"Backup", "Fallback", {"sg-fail", "hk-1", "hk-2"}, "hk-1"},
        {"Spread", "LoadBalance", {"hk-1", "hk-2"}, "hk-1"},
        {"Chain", "Relay", {"hk-1", "us-2"}, Json()},
        // Provider proxies through "use", the filter and the excluded type.
        {"Japan", "Selector", {"jp-1"}, "jp-1"},
        // A group left with no member gets the core's placeholder.
        {"Empty", "Selector", {"COMPATIBLE"}, "COMPATIBLE"},
        {"Everything", "Selector", {"hk-1", "hk-2", "us-2", "sg-fail", "jp-1", "jp-2", "de-timeout"}, "hk-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        const Json &group = all[c.group];
        EXPECT_EQ(group["type"], c.type);
        EXPECT_EQ(group["all"], Json(c.members));
        // A relay reports no "now"; value() turns the absent key into null, which equals the
        // Json() in Chain's row.
        EXPECT_EQ(group.value("now", Json()), c.now);
    }
    EXPECT_EQ(all["Fast"]["testUrl"], "https://probe.example.test/204");
    EXPECT_EQ(all["Everything"]["hidden"], true);
    EXPECT_EQ(all["Pick"]["hidden"], false);

    // Every proxy with the core's type name; GLOBAL, hidden, over everything.
    EXPECT_EQ(all["hk-1"]["type"], "Shadowsocks");
    EXPECT_EQ(all["jp-2"]["type"], "Hysteria2");
    EXPECT_EQ(all["jp-2"]["provider-name"], "extra");
    EXPECT_EQ(all["REJECT"]["type"], "Reject");
    EXPECT_EQ(all["GLOBAL"]["type"], "Selector");
    EXPECT_EQ(all["GLOBAL"]["hidden"], true);
    EXPECT_EQ(all["GLOBAL"]["now"], "DIRECT");
    // DIRECT and REJECT, then the 8 groups in the configuration's order, then 4 own and 3 provider
    // proxies: 17 names, with GLOBAL itself left out. The selection map does not name GLOBAL, so
    // its pick above is the first of these, DIRECT.
    EXPECT_EQ(all["GLOBAL"]["all"],
              Json({"DIRECT", "REJECT", "Pick", "Fast", "Backup", "Spread", "Chain", "Japan", "Empty", "Everything",
                    "hk-1", "hk-2", "us-2", "sg-fail", "jp-1", "jp-2", "de-timeout"}));
    EXPECT_EQ(listing["all"][0], "GLOBAL");
    EXPECT_EQ(listing["all"].size(), all.size());
}

TEST_F(StandInCoreTest, AChangeNeedsAMemberAndIsKeptPerGroupUntilTheNextConfiguration) {
    start();
    ASSERT_EQ(apply(kGroups.toByteArray()), QString());
    struct Case {
        const char *group;
        const char *proxy;
        Json answer;
        const char *nowAfter;
    };
    // The rows run in order on one core and build on each other: repeating hk-1 is accepted but
    // changes nothing, and the refused hk-2, a real proxy but no member of Pick, leaves hk-1 in
    // place. Spread refuses hk-2 although it is a member. Fast starts at us-2, so pinning hk-2 is
    // a change.
    const Case cases[] = {
        {"Pick", "hk-1", {{"message", ""}, {"changed", true}}, "hk-1"},
        {"Pick", "hk-1", {{"message", ""}, {"changed", false}}, "hk-1"},
        {"Pick", "hk-2", {{"message", "proxy hk-2 not found in Pick"}, {"changed", false}}, "hk-1"},
        {"Nope", "hk-1", {{"message", "proxy hk-1 not found in Nope"}, {"changed", false}}, nullptr},
        {"Spread", "hk-2", {{"message", "group Spread does not take a selection"}, {"changed", false}}, "hk-1"},
        {"GLOBAL", "Japan", {{"message", ""}, {"changed", true}}, "Japan"},
        // An automatic group keeps a pinned pick as "fixed".
        {"Fast", "hk-2", {{"message", ""}, {"changed", true}}, "hk-2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.group) + " -> " + c.proxy);
        EXPECT_EQ(change(c.group, c.proxy), c.answer);
        if (c.nowAfter)
            EXPECT_EQ(proxies()[c.group]["now"], c.nowAfter);
    }
    EXPECT_EQ(proxies()["Fast"]["fixed"], "hk-2");
    EXPECT_FALSE(proxies()["Pick"].contains("fixed"));

    // Applying again starts from the configuration and its selection map.
    ASSERT_EQ(apply(kGroups.toByteArray(), {{"Pick", "Fast"}}), QString());
    EXPECT_EQ(proxies()["Pick"]["now"], "Fast");
    EXPECT_EQ(proxies()["Fast"]["now"], "us-2");
    EXPECT_FALSE(proxies()["Fast"].contains("fixed"));
}

TEST_F(StandInCoreTest, AConfigurationItCannotRunIsRefusedAndTheLastOneKeepsRunning) {
    start();
    ASSERT_EQ(apply(kGroups.toByteArray()), QString());
    struct Case {
        QByteArray yaml;
        QString error;
    };
    // Each error is a fragment looked up in the refusal, so details such as the first row's line
    // number or the reason after the filter are left open. The last text is 3 + 34603008 + 1 =
    // 34603012 bytes, above the limit of 33554432 (32 MiB), though as YAML it is a plain one-key
    // mapping.
    const QList<Case> cases = {
        {"mode: rule\nproxies: [\n", QStringLiteral("yaml: line ")},
        {"- a\n- b\n", QStringLiteral("yaml: line 1: cannot unmarshal !!seq into config.RawConfig")},
        {"proxies: {a: 1}\n", QStringLiteral("proxies: not a list")},
        {"proxies:\n  - {type: ss}\n", QStringLiteral("proxy 0: missing name or type")},
        {"proxy-groups:\n  - {name: G, type: round-robin, proxies: [DIRECT]}\n",
         QStringLiteral("proxy group G: unsupported group type round-robin")},
        {"proxy-groups:\n  - {name: G, type: select, include-all: true, filter: '(hk'}\n",
         QStringLiteral("proxy group G: filter (hk: ")},
        {"a: " + QByteArray(33 * 1024 * 1024, 'x') + "\n", QStringLiteral("bytes, over the limit of 33554432")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        // The streamed apply() runs only when the check fails; it sends the same YAML again to
        // print the whole refusal.
        EXPECT_TRUE(apply(c.yaml).contains(c.error)) << apply(c.yaml).toStdString();
        // The file on disk already holds the refused text by now, so this answer comes from the
        // configuration kept in the core.
        EXPECT_EQ(proxies()["Pick"]["type"], "Selector");
    }
    // A profile file it cannot read is an error record for the calls that read one.
    QFile broken(root() + QStringLiteral("/broken.yaml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("- just\n- a list\n");
    broken.close();
    for (CoreMethod method : {CoreMethod::getConfig, CoreMethod::getProfileBase, CoreMethod::getProfileOutbounds}) {
        const auto error = coreErrorOf([&] { call(method, broken.fileName().toStdString()); });
        ASSERT_TRUE(error) << int(method);
        EXPECT_EQ(error->code(), "config_invalid");
    }
}

TEST_F(StandInCoreTest, ABaseRunsWithItsOverlayAndConnectionsFollowRulesPicksAndMode) {
    start(R"({"connections": 12})");
    const QString profile = writeFile(QStringLiteral("profile.yaml"), kGroups.toByteArray());
    const Json base = call(CoreMethod::getProfileBase, profile.toStdString());
    // The core keeps the bulky part; the application lays its overlay over the rest.
    EXPECT_FALSE(base["config"].contains("proxies"));
    EXPECT_EQ(base["config"]["mode"], "rule");
    // Only the catch-all rule is spelled out; the others show just in the count of 3. The proxies
    // counted are those written in the profile itself, so the provider's three are not in the 4.
    EXPECT_EQ(base["match-rules"], Json({"MATCH,Pick"}));
    EXPECT_EQ(base["proxies"], 4);
    EXPECT_EQ(base["proxy-groups"], 8);
    EXPECT_EQ(base["rules"], 3);

    // The overlay is YAML text inside a JSON string, not a JSON object. Its single rule is for a
    // host the profile's domain rules do not cover, so without it that host would fall through to
    // MATCH.
    const Json overlay = "mode: rule\nrules:\n  - DOMAIN-SUFFIX,chat.example.net,Backup\n";
    EXPECT_EQ(setup({{"selected-map", {{"Pick", "Fast"}}},
                     {"test-url", "https://t.example.test"},
                     {"skip-cert-verify", false},
                     {"base", {{"path", profile.toStdString()}, {"overlay", overlay}, {"match-target", "Spread"}}}}),
              QString());
    // Connection hosts come from the domain rules and common sites; they go
    // by the overlay's rules first, then the profile's (its MATCH now aimed
    // at the match target).
    auto routeOf = [&](const QString &host) -> std::pair<QString, QStringList> {
        // Asks for the connections anew on every call, so a change of mode or pick shows up in the
        // next lookup. The first connection to the host decides.
        for (const TrackerInfo &c : connections())
            if (c.metadata().host() == host)
                return {c.rule(), c.chains()};
        return {QStringLiteral("<no connection>"), {}};
    };
    const QStringList viaBackup = {QStringLiteral("hk-1"), QStringLiteral("Backup")};
    const QStringList viaSpread = {QStringLiteral("hk-1"), QStringLiteral("Spread")};
    EXPECT_EQ(routeOf(QStringLiteral("www.chat.example.net")),
              std::make_pair(QStringLiteral("DOMAIN-SUFFIX"), viaBackup));
    // No domain rule fits this host. The profile says MATCH,Pick, which would give us-2 through
    // Fast; match-target sends it to Spread instead, and so to hk-1.
    EXPECT_EQ(routeOf(QStringLiteral("mail.example.com")), std::make_pair(QStringLiteral("MATCH"), viaSpread));

    // The mode follows the calls that set it: global goes through GLOBAL's pick.
    EXPECT_EQ(await(client_->invokeAs<QString>(CoreMethod::updateConfig, Json{{"mode", "global"}})), QString());
    // GLOBAL starts on DIRECT, so it needs a pick before global mode shows a longer chain. From
    // there the path is GLOBAL, Pick, Fast, us-2, with Pick's step to Fast coming from the
    // selection map. The chain lists that path in reverse, the proxy first.
    ASSERT_EQ(change("GLOBAL", "Pick")["message"], "");
    EXPECT_EQ(routeOf(QStringLiteral("www.chat.example.net")).second,
              QStringList(
                  {QStringLiteral("us-2"), QStringLiteral("Fast"), QStringLiteral("Pick"), QStringLiteral("GLOBAL")}));
    EXPECT_EQ(await(client_->invokeAs<QString>(CoreMethod::updateConfig, Json{{"mode", "direct"}})), QString());
    EXPECT_EQ(routeOf(QStringLiteral("www.chat.example.net")).second, QStringList({QStringLiteral("DIRECT")}));
}

TEST_F(StandInCoreTest, DelaysComeFromTheNameAndEachTestPushesItsEvent) {
    RecordingListener listener;
    listener.listenTo();
    start();
    ASSERT_EQ(apply(kGroups.toByteArray(), {{"Pick", "Fast"}}), QString());
    // Node 0 and Node 3 are in no configuration and still get a result, as the name alone decides.
    // hk-1 appears twice: its 298 ms fit into the default 5000 but not into 200, which turns the
    // same proxy into -1.
    const struct {
        const char *name;
        long long value;
        int timeoutMs = 5000;
    } cases[] = {
        {"hk-1", 298},     {"us-2", 89},       {"Node 0", 672}, {"Node 3", standin::kDelayTimedOut},
        {"sg-fail", -1},   {"de-timeout", -1}, {"LB-FAIL", -1}, // the markers in any letter case
        {"Pick", 89},      // a group is tested through its picks: Pick -> Fast -> us-2
        {"hk-1", -1, 200}, // slower than the test allows
    };
    std::vector<QCoro::Task<std::optional<CoreResult>>> pending;
    for (const auto &c : cases)
        pending.push_back(
            client_->invoke(CoreMethod::asyncTestDelay,
                            Json{{"proxy-name", c.name}, {"timeout", c.timeoutMs}, {"test-url", "https://u"}}));
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const std::optional<CoreResult> result = await(std::move(pending[i]));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->value, Json({{"name", cases[i].name}, {"url", "https://u"}, {"value", cases[i].value}}));
    }
    ASSERT_TRUE(spinUntil([&] { return listener.seen.size() >= pending.size(); }));
    EXPECT_EQ(listener.seen, QStringList(qsizetype(pending.size()), QStringLiteral("delay")));
    for (std::size_t i = 0; i < pending.size(); ++i)
        EXPECT_EQ(listener.payloads[qsizetype(i)]["value"], cases[i].value);
}

TEST_F(StandInCoreTest, ProvidersAreTheConfigurationsWithCountsAndUpdateTimes) {
    start();
    const QString nodes =
        writeFile(QStringLiteral("nodes.yaml"), "proxies:\n  - {name: n1, type: ss}\n"
                                                "  - {name: n2, type: ss}\n  - {name: n3, type: ss}\n");
    const QString rules = writeFile(QStringLiteral("ads.txt"), "# ads\nads.example.test\n\ntrack.example.test\n");
    // absent.yaml is not written by this test, so the provider "later" begins with no data: a
    // count of 0 and the epoch as its update time.
    const QByteArray yaml = "proxy-providers:\n  nodes: {type: file, path: " + nodes.toUtf8() +
                            "}\n  later: {type: http, url: 'https://sub.example.test/x', path: " + root().toUtf8() +
                            "/absent.yaml}\nrule-providers:\n  ads: {type: file, behavior: domain, "
                            "path: " +
                            rules.toUtf8() +
                            "}\n  lan: {type: inline, behavior: ipcidr, payload: [10.0.0.0/8, 192.168.0.0/16]}\n";
    ASSERT_EQ(apply(yaml), QString());
    // Reduces each provider to its type, vehicle, count and whether its time is still the epoch,
    // so the comparison does not depend on the clock.
    auto summary = [&] {
        Json out = Json::object();
        for (const Json &p : call(CoreMethod::getExternalProviders))
            out[p["name"].get<std::string>()] = {p["type"], p["vehicle-type"], p["count"],
                                                 p["update-at"] == "1970-01-01T00:00:00Z"};
        return out;
    };
    EXPECT_EQ(summary(), Json::parse(R"({"ads": ["Rule", "File", 2, false], "lan": ["Rule", "Inline", 2, false],
                                        "later": ["Proxy", "HTTP", 0, true], "nodes": ["Proxy", "File", 3, false]})"));
    EXPECT_EQ(proxies()["n2"]["provider-name"], "nodes");

    // Loading data into one counts it and renews its time; names must exist.
    EXPECT_EQ(await(client_->invokeAs<QString>(
                  CoreMethod::sideLoadExternalProvider,
                  Json{{"providerName", "later"}, {"path", ""}, {"type", "Proxy"}, {"data", "proxies: [{name: x}]"}})),
              QString());
    EXPECT_EQ(await(client_->invokeAs<QString>(CoreMethod::updateExternalProvider, Json("none"))),
              QStringLiteral("provider none not found"));
    EXPECT_EQ(summary()["later"], Json({"Proxy", "HTTP", 1, false}));
    EXPECT_EQ(call(CoreMethod::getExternalProvider, Json("ads"))["path"], rules.toStdString());
}

TEST_F(StandInCoreTest, FeedsFlowAtTheScenarioRatesAtTheCoresLogLevel) {
    RecordingListener listener;
    listener.listenTo();
    start(R"({"logRate": 400, "requestRate": 200, "dnsRate": 200})");
    ASSERT_EQ(apply(kGroups.toByteArray(), {{"Pick", "hk-1"}}), QString());
    ASSERT_EQ(await(client_->invokeAs<QString>(CoreMethod::updateConfig, Json{{"log-level", "warning"}})), QString());
    // What came before is the built-in configuration's.
    drainEvents();
    // seen and payloads are parallel lists read by one index, so both have to be emptied together.
    listener.seen.clear();
    listener.payloads.clear();
    auto count = [&](const char *type) { return listener.seen.count(QString::fromLatin1(type)); };
    await(client_->invoke(CoreMethod::startLog));
    // The minimum counts make sure each branch of the loop below has events to check; an empty
    // recording would pass it unnoticed.
    ASSERT_TRUE(spinUntil([&] { return count("log") >= 20 && count("request") >= 50 && count("dns") >= 50; }));
    for (qsizetype i = 0; i < listener.seen.size(); ++i) {
        const Json &data = listener.payloads[i];
        if (listener.seen[i] == u"log") {
            EXPECT_TRUE(data["LogLevel"] == "warning" || data["LogLevel"] == "error") << data.dump();
        } else if (listener.seen[i] == u"request") {
            // The chain the rules and picks give the request's host.
            const Json expected =
                data["metadata"]["host"].get<std::string>().find("video.example.org") != std::string::npos
                    ? Json({"jp-1", "Japan"})
                : data["metadata"]["host"] == "api.example.net" ? Json({"DIRECT"})
                                                                : Json({"hk-1", "Pick"});
            // The suffix rule also covers subdomains, hence the search within the host, while the
            // DOMAIN rule needs the whole name. Other hosts reach MATCH and Pick, which the
            // selection map set to hk-1.
            EXPECT_EQ(data["chains"], expected) << data.dump();
        } else if (listener.seen[i] == u"dns") {
            EXPECT_FALSE(data["domain"].get<std::string>().empty());
        }
    }
    // No more log lines once stopped.
    await(client_->invoke(CoreMethod::stopLog));
    // Lines sent before the stop may still be queued; delivering them first makes the count below
    // a fair baseline.
    drainEvents();
    const qsizetype logs = count("log");
    // The condition is never true, so this runs the event loop for the full 100 ms and gives a
    // feed that kept going time to show itself.
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(count("log"), logs);
}
