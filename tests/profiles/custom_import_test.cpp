/*
 * Exercises the import of a YAML configuration into the parts of a custom profile. A
 * CustomImportSnapshot describes what the app already holds, the file's bytes are read against it,
 * and the result carries proxies, dialers, groups, rules, providers and overrides. Entries that
 * match an existing one are mapped to it, clashing names are numbered, and references in groups,
 * rules and sections have to follow these renames. Broken input must throw a CustomImportException
 * instead of giving a partial result. kConfig and importSnapshot belong together: changing a name
 * in one can change what the first test has to expect.
 */
#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/profiles/custom_import.h"
#include "veltrin/profiles/references.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// A configuration as users export it from other clients: several proxy
// types, groups with members and providers, providers of every kind, rules,
// and the four override sections (with keys the import does not know).
constexpr const char *kConfig = R"yaml(
mixed-port: 7890
mode: rule
log-level: info
proxies:
  - name: HK
    type: ss
    server: hk.example.net
    port: 8388
    cipher: aes-128-gcm
    password: hk-secret
    dialer-proxy: Copy
  - name: Relay
    type: trojan
    server: relay.example.net
    port: "443"
    password: relay-pw
    sni: other.example.net
  - name: Copy
    type: http
    server: office.example.net
    port: "8080"
    username: u
    password: p
  - name: Auto
    type: vmess
    server: jp.example.net
    port: 443
    uuid: 11111111-2222-3333-4444-555555555555
    alterId: 0
    cipher: auto
  - name: Media
    type: socks5
    server: 10.0.0.2
    port: 1080
  - just a text
proxy-groups:
  - name: Proxy
    type: select
    proxies: [Auto, HK, Copy, HK, DIRECT]
    use: [sub, inline-nodes]
    use-position: {sub: 1, inline-nodes: 9}
    default-selected: Copy
  - name: Auto
    type: url-test
    proxies: [HK, Relay]
    url: http://probe.example/generate_204
    interval: 300
    expected-status: 204
    empty-fallback: Copy
  - 42
proxy-providers:
  sub:
    type: http
    url: https://sub.example.com/a
    interval: 3600
    health-check: {enable: true, url: http://probe.example/generate_204, interval: 300, expected-status: 204}
    override: {additional-prefix: "[sub] ", udp: true}
  inline-nodes:
    type: inline
    payload:
      - {name: n1, type: socks5, server: 192.0.2.1, port: 1080, short-id: 09561058}
  known:
    type: http
    url: https://known.example.com/sub
    filter: "HK|JP"
    health-check: {enable: "true", url: http://probe.example/generate_204}
  file-nodes:
    type: file
    path: ./nodes.yaml
  "  ": {type: file}
rule-providers:
  ads:
    type: http
    behavior: domain
    url: https://rules.example.com/ads.yaml
  shared:
    type: http
    behavior: domain
    url: https://rules.example.com/shared.yaml
  private:
    type: inline
    behavior: domain
    payload: ["+.lan", "+.local"]
rules:
  - DOMAIN-SUFFIX,example.com,Proxy
  - domain-keyword,tracker,REJECT
  - RULE-SET,ads,REJECT
  - RULE-SET,shared,Copy
  - AND,((RULE-SET,ads),(NETWORK,udp)),Auto
  - SUB-RULE,(NETWORK,tcp),sub1
  - IP-CIDR,10.0.0.0/8,HK,no-resolve
  - MATCH,Proxy
dns:
  enable: true
  ipv6: false
  enhanced-mode: fake-ip
  fake-ip-filter: ["rule-set:private", "+.lan"]
  nameserver: ["https://dns.example/dns-query#Copy"]
  nameserver-policy: {"rule-set:ads": "rcode://success"}
  unknown-key: 1
  fallback-filter: {geoip: true, geoip-code: CN, other: 1}
ntp:
  enable: true
  server: time.example.net
  port: 123
  dialer-proxy: Copy
sniffer:
  enable: true
  sniff:
    http: {ports: [80, 8080]}
    TLS: {ports: [443]}
    SSH: {ports: [22]}
tun:
  stack: mixed
  mtu: 1500
  strict-route: true
  dns-hijack: ["any:53", "tcp://any:53"]
)yaml";

Json importJson(const char *text) { return veltrin::test::parse(text); }

// What the app holds before the import, chosen so that kConfig collides with it in several ways: a
// taken group name, taken labels, known source addresses and proxies that already exist.
CustomImportSnapshot importSnapshot() {
    CustomImportSnapshot app;
    app.groupNames = {QStringLiteral("Media")};
    // The label sub is taken without a matching source, so the file's provider sub becomes sub(1).
    app.profileLabels = {QStringLiteral("sub"), QStringLiteral("Known sub")};
    // The first field is the secret of the source, empty here; the address matches the file's
    // provider known, which is therefore mapped to Known sub.
    app.profileSources = {{{}, QStringLiteral("https://known.example.com/sub"), QStringLiteral("Known sub")}};
    app.proxies = {
        // "Copy" of the file equals this one apart from its name (the port
        // written as text).
        importJson(R"({"name": "Office", "type": "http", "server": "office.example.net", "port": 8080,
                 "username": "u", "password": "p"})"),
        // "Relay" has the identity of this one, with other options.
        importJson(R"({"name": "Relay", "type": "trojan", "server": "relay.example.net", "port": 443,
                 "password": "relay-pw"})"),
    };
    app.ruleProviderLabels = {QStringLiteral("ads"), QStringLiteral("Shared rules")};
    // The same two cases for rule providers: ads is only a taken label and becomes ads(1), while
    // the address of shared is known and maps to Shared rules.
    app.ruleProviderSources = {
        {{}, QStringLiteral("https://rules.example.com/shared.yaml"), QStringLiteral("Shared rules")}};
    return app;
}

CustomProfileImport importOf(const QByteArray &bytes, const CustomImportSnapshot &app = importSnapshot()) {
    return readCustomProfileImport({.app = app, .bytes = bytes});
}

// Holds the fields of a caught CustomImportException, copied so that they can be compared after
// the handler has ended.
struct ImportFailure {
    CustomImportIssue issue;
    QString key;
    QString detail;
};

// Returns the failure of an import, or nothing when it succeeds. Only CustomImportException is
// caught, so an exception of another type fails the test that called this.
std::optional<ImportFailure> failureOf(const QByteArray &bytes) {
    try {
        (void)importOf(bytes);
    } catch (const CustomImportException &error) {
        return ImportFailure{error.issue(), error.key(), error.detail()};
    }
    return std::nullopt;
}

QStringList ruleTexts(const QList<Rule> &rules) {
    QStringList out;
    for (const Rule &rule : rules)
        out.append(rule.rawValue());
    return out;
}

} // namespace

TEST(CustomImport, RealisticConfigurationBecomesCustomProfileParts) {
    const CustomProfileImport result = importOf(kConfig);

    // Proxies: "Copy" is the existing "Office", "Relay" already exists under
    // its name, "Auto" keeps its name over the group, "Media" is another
    // profile's group name, the text element is ignored.
    ASSERT_EQ(result.proxies().size(), 3);
    // The dialer-proxy key of HK is gone from its definition; it comes back as an entry of
    // dialers() below.
    EXPECT_EQ(result.proxies()[0], importJson(R"({"name": "HK", "type": "ss", "server": "hk.example.net", "port": 8388,
                                           "cipher": "aes-128-gcm", "password": "hk-secret"})"));
    // A proxy and a group of the file are both called Auto. The proxy keeps the name, and the
    // members and rules that say Auto mean the proxy; the group becomes Auto-01.
    EXPECT_EQ(result.proxies()[1]["name"], "Auto");
    EXPECT_EQ(result.proxies()[1]["uuid"], "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(result.proxies()[2]["name"], "Media-01");
    // HK dials through Copy, which turned out to be the existing Office, so the link has to name
    // Office.
    EXPECT_EQ(result.dialers(), (OrderedMap<QString>{{"HK", "Office"}}));
    // The text form shows no password or subscription link.
    EXPECT_FALSE(result.toString().contains("hk-secret"));
    EXPECT_FALSE(result.toString().contains("sub.example.com"));

    // Groups: members, providers, positions and picks follow the renames.
    ASSERT_EQ(result.groups().size(), 2);
    const ProxyGroup &proxy = result.groups()[0];
    EXPECT_EQ(proxy.id(), 0);
    EXPECT_EQ(proxy.name(), "Proxy");
    EXPECT_EQ(proxy.type(), GroupType::Selector);
    // Five members become four: the second HK is dropped, and Copy is replaced by Office.
    EXPECT_EQ(proxy.proxies(), (QStringList{"Auto", "HK", "Office", "DIRECT"}));
    EXPECT_EQ(proxy.use(), (QStringList{"sub(1)", "inline-nodes"}));
    // A position past the members is dropped.
    EXPECT_EQ(proxy.usePosition(), (UsePosition{{"sub(1)", 1}}));
    EXPECT_EQ(proxy.defaultSelected(), "Office");
    const ProxyGroup &autoGroup = result.groups()[1];
    EXPECT_EQ(autoGroup.name(), "Auto-01");
    EXPECT_EQ(autoGroup.type(), GroupType::URLTest);
    // Relay is not among the imported proxies, yet the member stays valid because the existing
    // proxy has the same name.
    EXPECT_EQ(autoGroup.proxies(), (QStringList{"HK", "Relay"}));
    EXPECT_EQ(autoGroup.url(), "http://probe.example/generate_204");
    EXPECT_EQ(autoGroup.interval(), 300);
    // The file writes 204 as a number; it is kept as text.
    EXPECT_EQ(autoGroup.expectedStatus(), "204");
    EXPECT_EQ(autoGroup.emptyFallback(), "Office");

    // Rules: lower-case type accepted, rule sets and targets renamed, the
    // sub-rule dropped and counted; ids 0.
    EXPECT_EQ(ruleTexts(result.rules()),
              (QStringList{"DOMAIN-SUFFIX,example.com,Proxy", "DOMAIN-KEYWORD,tracker,REJECT", "RULE-SET,ads(1),REJECT",
                           "RULE-SET,Shared rules,Office", "AND,((RULE-SET,ads(1)),(NETWORK,udp)),Auto",
                           "IP-CIDR,10.0.0.0/8,HK,no-resolve", "MATCH,Proxy"}));
    // The field of the rule carries the new label too, not only its text.
    EXPECT_EQ(result.rules()[2].ruleProvider(), "ads(1)");
    for (const Rule &rule : result.rules())
        EXPECT_EQ(rule.id(), 0);
    // Eight rules in the file, seven in the list above, one counted here.
    EXPECT_EQ(result.droppedSubRules(), 1);

    // Providers: a taken label is numbered, a known subscription URL maps to
    // it and creates nothing, inline payloads become content (with their
    // number texts as written), the blank key is skipped.
    EXPECT_EQ(result.proxyProviders(),
              (QList<ImportedProvider>{
                  ImportedProvider({.label = "sub(1)", .url = "https://sub.example.com/a"}),
                  ImportedProvider({.label = "inline-nodes",
                                    .content = "proxies:\n  - name: \"n1\"\n    type: \"socks5\"\n"
                                               "    server: \"192.0.2.1\"\n    port: 1080\n"
                                               "    short-id: 09561058\n"}),
                  ImportedProvider({.label = "file-nodes"}),
              }));
    // shared is absent because it was mapped to the existing Shared rules; private, being inline,
    // gets a content in place of an address.
    EXPECT_EQ(result.ruleProviders(),
              (QList<ImportedProvider>{
                  ImportedProvider({.label = "ads(1)", .url = "https://rules.example.com/ads.yaml"}),
                  ImportedProvider({.label = "private", .content = "payload:\n  - \"+.lan\"\n  - \"+.local\"\n"}),
              }));

    // Provider options: the enabled health check with its status as text and
    // the override; a health check enabled by the text "true" is not taken.
    const ProfileOverrides &overrides = result.overrides();
    // known created no provider, but its options are still taken over, under the label of the
    // existing one. inline-nodes and file-nodes set no options and have no entry. The assertion
    // also guards the lookups below, which are dereferenced directly.
    ASSERT_EQ(overrides.proxyProviders().keys(), (QStringList{"sub(1)", "Known sub"}));
    const ProxyProviderOptions sub = *overrides.proxyProviders().find("sub(1)");
    EXPECT_EQ(
        sub.healthCheck(),
        ProviderHealthCheck({.url = "http://probe.example/generate_204", .interval = 300, .expectedStatus = "204"}));
    EXPECT_EQ(sub.proxyOverride(), ProviderOverride({.additionalPrefix = "[sub] ", .udp = true}));
    const ProxyProviderOptions known = *overrides.proxyProviders().find("Known sub");
    EXPECT_EQ(known.healthCheck(), ProviderHealthCheck());
    // The refused health check does not take the filter of the same provider with it.
    EXPECT_EQ(known.filter(), "HK|JP");

    // Sections: unknown keys dropped, references renamed.
    EXPECT_EQ(
        overrides.dnsOverrideKeys(),
        (DnsOverrideKeys{DnsOverrideKey::enable, DnsOverrideKey::ipv6, DnsOverrideKey::enhancedMode,
                         DnsOverrideKey::fakeIpFilter, DnsOverrideKey::nameserver, DnsOverrideKey::nameserverPolicy,
                         DnsOverrideKey::fallbackFilterGeoip, DnsOverrideKey::fallbackFilterGeoipCode}));
    EXPECT_TRUE(overrides.dns().enable());
    EXPECT_EQ(overrides.dns().enhancedMode(), DnsMode::fakeIp);
    // The text after # names a proxy, so Copy is renamed there and the address before it is left
    // alone.
    EXPECT_EQ(overrides.dns().nameserver(), (QStringList{"https://dns.example/dns-query#Office"}));
    // Here the reference is in the key: rule-set:ads follows the new label, while private kept its
    // label and stays the same in the filter list below.
    EXPECT_EQ(overrides.dns().nameserverPolicy(), (DnsPolicy{{"rule-set:ads(1)", "rcode://success"}}));
    EXPECT_EQ(overrides.dns().fakeIpFilter(), (QStringList{"rule-set:private", "+.lan"}));
    EXPECT_EQ(overrides.dns().fallbackFilter().geoipCode(), "CN");

    EXPECT_EQ(overrides.ntpOverrideKeys(), (NtpOverrideKeys{NtpOverrideKey::enable, NtpOverrideKey::server,
                                                            NtpOverrideKey::port, NtpOverrideKey::dialerProxy}));
    EXPECT_EQ(overrides.ntp(),
              Ntp({.enable = true, .server = "time.example.net", .port = 123, .dialerProxy = "Office"}));

    // Protocol names are accepted in lower and upper case, as http and TLS in the file show; SSH
    // gives no override key.
    EXPECT_EQ(
        overrides.snifferOverrideKeys(),
        (SnifferOverrideKeys{SnifferOverrideKey::enable, SnifferOverrideKey::sniffHttp, SnifferOverrideKey::sniffTls}));
    EXPECT_TRUE(overrides.sniffer().enable());
    EXPECT_EQ(overrides.sniffer().sniffOf(SnifferOverrideKey::sniffHttp).ports(), (QStringList{"80", "8080"}));
    EXPECT_EQ(overrides.sniffer().sniffOf(SnifferOverrideKey::sniffTls).ports(), (QStringList{"443"}));

    // stack is set in the file but leaves no key here.
    EXPECT_EQ(overrides.tunOverrideKeys(),
              (TunOverrideKeys{TunOverrideKey::mtu, TunOverrideKey::strictRoute, TunOverrideKey::dnsHijack}));
    EXPECT_EQ(overrides.tun(), ProfileTun({.mtu = 1500, .strictRoute = true, .dnsHijack = {"any:53", "tcp://any:53"}}));
}

TEST(CustomImport, UnreadableOrBrokenInputNamesTheProblemAndYieldsNothing) {
    // Past the reader's depth limit (its node limit gives the same error).
    const QByteArray deepNesting = QByteArray("rules: ") + QByteArray(600, '[') + QByteArray(600, ']');

    // An empty detail has two meanings: for an issue of kind entry it says that some detail must
    // exist, whose wording is not fixed; for the other kinds the detail has to be empty. The tun
    // value case adds an empty rules list because, as only tun shows, a file with nothing but tun
    // is refused as unreadable, which would hide the bad value.
    const struct {
        const char *name;
        QByteArray bytes;
        CustomImportIssue issue;
        QString key;
        QString detail;
    } cases[] = {
        {"list", "- proxies: []\n", CustomImportIssue::unreadable, {}, {}},
        {"scalar", "just text\n", CustomImportIssue::unreadable, {}, {}},
        {"empty", "", CustomImportIssue::unreadable, {}, {}},
        {"only tun", "tun: {mtu: 1500}\n", CustomImportIssue::unreadable, {}, {}},
        {"only port", "port: 7890\n", CustomImportIssue::unreadable, {}, {}},
        {"not UTF-8", "rules:\n  - DOMAIN,\xff\xfe,DIRECT\n", CustomImportIssue::unreadable, {}, {}},
        {"syntax", "rules: [DOMAIN,a,DIRECT\n", CustomImportIssue::unreadable, {}, {}},
        {"too deep", deepNesting, CustomImportIssue::unreadable, {}, {}},
        {"rule type",
         "rules: [\"DOMAIN,a.com,DIRECT\", \"HOST,a.com,DIRECT\"]\n",
         CustomImportIssue::ruleType,
         "HOST,a.com,DIRECT",
         {}},
        {"group without type", "proxy-groups: [{name: G, proxies: [DIRECT]}]\n", CustomImportIssue::entry, "G",
         "A value must be provided. Supported values: select, url-test, fallback, load-balance, relay"},
        {"group of wrong kind", "proxy-groups: [{name: 7, type: select, interval: soon}]\n", CustomImportIssue::entry,
         "7", "interval: expected a number, found a text"},
        {"provider options", "proxy-providers:\n  p: {type: file, override: {udp: sometimes}}\n",
         CustomImportIssue::entry, "p", "override.udp: expected a boolean, found a text"},
        {"dns value", "dns: {enable: true, nameserver: 8.8.8.8, ipv6: maybe}\n", CustomImportIssue::entry, "DNS", {}},
        {"ntp value", "ntp: {port: high}\n", CustomImportIssue::entry, "NTP", {}},
        {"sniffer value", "sniffer: {sniff: {HTTP: {ports: {a: 1}}}}\n", CustomImportIssue::entry, "Sniffer", {}},
        {"tun value", "rules: []\ntun: {mtu: big}\n", CustomImportIssue::entry, "TUN", {}},
    };
    for (const auto &c : cases) {
        const std::optional<ImportFailure> failure = failureOf(c.bytes);
        // Stops here when the import succeeded, since the lines below dereference the result.
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->issue, c.issue) << c.name;
        EXPECT_EQ(failure->key, c.key) << c.name;
        // For example, dns value has the kind entry and an empty detail, so only the else branch
        // applies; list has the kind unreadable, so its detail is compared and must be empty.
        if (!c.detail.isEmpty() || c.issue != CustomImportIssue::entry)
            EXPECT_EQ(failure->detail, c.detail) << c.name;
        else
            EXPECT_FALSE(failure->detail.isEmpty()) << c.name;
    }

    // The text lists issue, key and detail in this order; an empty detail still leaves its
    // separator, hence the comma before the bracket.
    EXPECT_STREQ(CustomImportException(CustomImportIssue::ruleType, "HOST,a", "").what(),
                 "CustomImportException(ruleType, HOST,a, )");
}

TEST(CustomImport, ProxiesAndGroupsAreNamedAgainstWhatExists) {
    CustomImportSnapshot app;
    app.groupNames = {QStringLiteral("Streaming")};
    app.proxies = {importJson(R"({"name": "SG", "type": "socks5", "server": "sg.example.net", "port": 1080})")};
    // The two A entries clash within the file, DIRECT clashes with a built-in name, and Streaming
    // and SG clash with app. SG-copy has the identity of the existing SG, even though its port is
    // written as text.
    const CustomProfileImport result = importOf(R"yaml(
proxies:
  - {name: A, type: socks5, server: a1.example.net, port: 1}
  - {name: A, type: socks5, server: a2.example.net, port: 2}
  - {name: DIRECT, type: socks5, server: d.example.net, port: 3}
  - {name: Streaming, type: socks5, server: s.example.net, port: 4}
  - {name: SG-copy, type: socks5, server: sg.example.net, port: "1080"}
proxy-groups:
  - {name: DIRECT, type: select, proxies: [A]}
  - {name: SG, type: select, proxies: [SG-copy, A]}
  - {name: Mixed, type: select, proxies: [Streaming]}
rules: ["MATCH,A"]
)yaml",
                                                app);
    QStringList added;
    for (const Json &proxy : result.proxies())
        added.append(QString::fromStdString(proxy["name"].get<std::string>()));
    // The second A is numbered, the proxy DIRECT too, another profile's group
    // name is numbered, the copy of SG adds nothing.
    EXPECT_EQ(added, (QStringList{"A", "A-01", "DIRECT-01", "Streaming-01"}));
    QStringList groups;
    for (const ProxyGroup &group : result.groups())
        groups.append(group.name());
    // A group may be called DIRECT, not like an existing proxy.
    EXPECT_EQ(groups, (QStringList{"DIRECT", "SG-01", "Mixed"}));
    // SG-copy was mapped to the existing proxy SG, so SG here means that proxy and not the group
    // itself, which is now SG-01. A, used twice in the file, means the first one.
    EXPECT_EQ(result.groups()[1].proxies(), (QStringList{"SG", "A"}));
    EXPECT_EQ(result.groups()[2].proxies(), (QStringList{"Streaming-01"}));
    EXPECT_EQ(result.rules()[0].ruleTarget(), "A");
}

TEST(CustomImport, SubscriptionWithASecretMatchesOnlyTheSameSecret) {
    CustomImportSnapshot app;
    app.profileLabels = {QStringLiteral("Plain"), QStringLiteral("Sealed")};
    // Both sources share one address and differ in the secret, so the address alone cannot decide
    // the match.
    app.profileSources = {
        {{}, QStringLiteral("https://s.example.com/x"), QStringLiteral("Plain")},
        {QStringLiteral("AGE-KEY-1"), QStringLiteral("https://s.example.com/x"), QStringLiteral("Sealed")}};
    const CustomProfileImport result = importOf(R"yaml(
proxy-providers:
  a: {type: http, url: "https://s.example.com/x"}
  b: {type: http, url: "https://s.example.com/x", age-secret-key: AGE-KEY-1}
  c: {type: http, url: "https://s.example.com/x", age-secret-key: AGE-KEY-2}
  d: {type: http, url: "https://s.example.com/x", age-secret-key: AGE-KEY-2}
proxy-groups:
  - {name: G, type: select, use: [a, b, c, d]}
)yaml",
                                                app);
    // a has no secret and matches Plain, b matches Sealed by its secret, and c has a secret that
    // no source knows and is created. d equals c in address and secret, so it joins c instead of
    // becoming a second provider.
    EXPECT_EQ(result.proxyProviders(),
              (QList<ImportedProvider>{
                  ImportedProvider({.label = "c", .url = "https://s.example.com/x", .ageSecretKey = "AGE-KEY-2"})}));
    // Four references become three, since c and d now have the same label.
    EXPECT_EQ(result.groups()[0].use(), (QStringList{"Plain", "Sealed", "c"}));
}

TEST(CustomImport, RunsInAWorker) {
    // The same reader behind a task: await returns its result, or throws what the task threw with
    // its type kept, as the second check needs.
    const CustomProfileImport result =
        test::await(readCustomProfileImportTask({.app = {}, .bytes = "rules: ['MATCH,DIRECT']"}));
    EXPECT_EQ(ruleTexts(result.rules()), (QStringList{"MATCH,DIRECT"}));
    EXPECT_THROW(test::await(readCustomProfileImportTask({.app = {}, .bytes = "port: 1"})), CustomImportException);
}
