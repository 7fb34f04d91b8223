// The DNS section: reading and writing, policy servers, override emit and
// apply, and the merge into a configuration's "dns" map.

#include "tests/support/json_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/config/dns.h"
#include "veltrin/yaml/yaml.h"

#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::test::LogCapture;

namespace {

using veltrin::test::parse;

TEST(Dns, EmptyJsonReadsTheDefaultsAndAllKeysAreWritten) {
    const Dns dns = Dns::fromJson(Json::object());
    EXPECT_EQ(dns, Dns());
    EXPECT_EQ(dns.fallbackFilter(), FallbackFilter());
    const Json json = dns.toJson();
    // The override keys checked below number 32, because the filter's five entries are separate
    // keys there: 28 less the one "fallback-filter" plus 5.
    EXPECT_EQ(json.size(), 28u);
    EXPECT_EQ(json["enhanced-mode"], "redir-host");
    EXPECT_EQ(json["cache-algorithm"], "lru");
    // Comparing the dumped text pins the key order as well, which a comparison of JSON values
    // could miss.
    EXPECT_EQ(json["fallback-filter"].dump(), R"({"geoip":true,"geoip-code":"","geosite":[],"ipcidr":[],"domain":[]})");
    EXPECT_EQ(dns.nameserver().size(), 2);
    EXPECT_TRUE(dns.nameserver()[0].startsWith("https://"));
    EXPECT_EQ(dns.fakeIpFilter().size(), 3);
    // What toJson writes must be readable by fromJson without loss.
    EXPECT_EQ(Dns::fromJson(json), dns);
    EXPECT_TRUE(dns.toString().startsWith("Dns(enable: false, listen: , "));
    EXPECT_TRUE(FallbackFilter().toString().startsWith("FallbackFilter(geoip: true"));
    EXPECT_EQ(enumValues<DnsOverrideKey>().size(), 32);
    EXPECT_EQ(toString(DnsOverrideKey::fallbackFilterGeoipCode), "DnsOverrideKey.fallbackFilterGeoipCode");
}

TEST(Dns, ReadingRules) {
    // The fraction is cut off, not rounded: 250.9 would round to 251.
    EXPECT_EQ(Dns::fromJson(parse(R"({"ipv6-timeout": 250.9})")).ipv6Timeout(), 250);
    // A partial filter map changes geoip alone, and the entries it leaves out keep their defaults.
    EXPECT_EQ(Dns::fromJson(parse(R"({"enhanced-mode": "fake-ip", "fallback-filter": {"geoip": false}})")),
              Dns({.enhancedMode = DnsMode::fakeIp, .fallbackFilter = FallbackFilter({.geoip = false})}));
    EXPECT_THROW((void)Dns::fromJson(parse(R"({"ipv6-timeout": "250"})")), JsonReadError);
    // A policy holds its servers in one text here. Lists are the form of the override document and
    // have to pass through joinPolicyServers first.
    EXPECT_THROW((void)Dns::fromJson(parse(R"({"nameserver-policy": {"a": ["x"]}})")), JsonReadError);
    // A bad enum name raises a different error type from a value of the wrong kind, so a caller
    // that wants both must catch both.
    EXPECT_THROW((void)Dns::fromJson(parse(R"({"enhanced-mode": "fakeip"})")), ArgumentError);

    // The capture has to exist before the read, or the warning would be missed.
    LogCapture logs;
    // Only the damaged timeout falls back to its default; "enable" from the same map is kept.
    EXPECT_EQ(Dns::safeDnsFromJson(parse(R"({"ipv6-timeout": "250", "enable": true})")), Dns({.enable = true}));
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(logs.lines()[0].startsWith("[APP] Discarded damaged dns config values ipv6-timeout: "));
}

TEST(Dns, SplittingPolicyServers) {
    struct Case {
        const char *value;
        const char *split;
    };
    // Commas, semicolons and spaces separate servers, and empty pieces are dropped, so " ;a; ,b"
    // leaves two. With fewer than two pieces the value stays a text, and an empty one does not
    // become an empty list.
    const Case cases[] = {
        {"a, b;c", R"(["a","b","c"])"},
        {"8.8.8.8", R"("8.8.8.8")"},
        {"8.8.8.8, ", R"("8.8.8.8, ")"}, // one piece: the text as it was
        {"", R"("")"},
        {"a\tb", R"("a\tb")"}, // a tab is no separator
        {" ;a; ,b", R"(["a","b"])"},
    };
    for (const Case &c : cases) {
        const Json split = splitPolicyServers(DnsPolicy{{"p", c.value}});
        EXPECT_EQ(split["p"].dump(), c.split) << c.value;
    }
    // Goes the other way: a list becomes one text joined with ", ", and the number 1 becomes "1".
    // A value that is not a map passes through unchanged.
    EXPECT_EQ(joinPolicyServers(parse(R"({"a": ["x", "y"], "b": "z", "c": 1})")).dump(),
              R"({"a":"x, y","b":"z","c":"1"})");
    EXPECT_EQ(joinPolicyServers(parse(R"("text")")), "text");
}

TEST(Dns, OverrideJsonKeepEmptyAndFilterPlacement) {
    // Both lists are emptied explicitly, as the defaults already hold two nameservers.
    const Dns emptied({.nameserver = {}, .fallback = {}});
    const DnsOverrideKeys both{DnsOverrideKey::nameserver, DnsOverrideKey::fallback};
    // Selecting a key is not enough to write it: by default an empty list is left out.
    EXPECT_EQ(emptied.overrideJson(both), Json::object());
    EXPECT_EQ(emptied.overrideJson(both, true).dump(), R"({"fallback":[]})") << "an empty nameserver list never";

    const Dns dns(
        {.enable = true,
         .nameserverPolicy = {{"+.lan", "10.0.0.1;10.0.0.2"}},
         .fallbackFilter = FallbackFilter(
             {.geoipCode = "CN", .geosite = {"gfw"}, .ipcidr = {"240.0.0.0/4"}, .domain = {"+.google.com"}})});
    // Given deliberately out of order. The output below has its own fixed order, with "enable"
    // first, and gathers the five filter keys into one nested map.
    const DnsOverrideKeys filterKeys{DnsOverrideKey::fallbackFilterDomain,
                                     DnsOverrideKey::fallbackFilterGeoip,
                                     DnsOverrideKey::fallbackFilterGeoipCode,
                                     DnsOverrideKey::fallbackFilterGeosite,
                                     DnsOverrideKey::fallbackFilterIpcidr,
                                     DnsOverrideKey::nameserverPolicy,
                                     DnsOverrideKey::enable};
    EXPECT_EQ(dns.overrideJson(filterKeys).dump(),
              R"({"enable":true,"nameserver-policy":{"+.lan":["10.0.0.1","10.0.0.2"]},)"
              R"("fallback-filter":{"geoip":true,"geoip-code":"CN","geosite":["gfw"],"ipcidr":["240.0.0.0/4"],)"
              R"("domain":["+.google.com"]}})");
    // With default values the empty code and the empty lists are left out even though their keys
    // are selected. geoip is a flag and therefore remains.
    EXPECT_EQ(
        Dns().overrideJson(filterKeys.removed(DnsOverrideKey::nameserverPolicy).removed(DnsOverrideKey::enable)).dump(),
        R"({"fallback-filter":{"geoip":true}})");
    EXPECT_EQ(Dns({.ipv6 = true}).overrideYaml({DnsOverrideKey::ipv6}), "ipv6: true\n");
}

TEST(Dns, ApplyOverrideYaml) {
    // The semicolon form shows whether the policy text was rewritten.
    const Dns dns({.nameserverPolicy = {{"+.a", "1.1.1.1;8.8.8.8"}}});
    {
        const DnsOverrideResult result = dns.applyOverrideYaml("");
        // An empty text overrides nothing, so the policy even keeps its semicolon.
        EXPECT_EQ(result.dns, dns);
        EXPECT_TRUE(result.keys.isEmpty());
    }
    {
        // Any applied document rewrites multi-server policies in the ", " form.
        const DnsOverrideResult result = dns.applyOverrideYaml("ipv6: true\n");
        EXPECT_EQ(result.keys, DnsOverrideKeys{DnsOverrideKey::ipv6});
        EXPECT_EQ(result.dns.nameserverPolicy(), (DnsPolicy{{"+.a", "1.1.1.1, 8.8.8.8"}}));
        EXPECT_TRUE(result.dns.ipv6());
    }
    {
        const DnsOverrideResult result =
            Dns().applyOverrideYaml("nameserver-policy:\n  +.b: [tls://x, tls://y]\n  +.c: 9.9.9.9\n");
        // A YAML list is joined into one text, and a single server stays as it is.
        EXPECT_EQ(result.dns.nameserverPolicy(), (DnsPolicy{{"+.b", "tls://x, tls://y"}, {"+.c", "9.9.9.9"}}));
    }
    // The filter entry may be nested or written as one dotted key, and both must give the same key
    // and the same value.
    for (const char *text : {"fallback-filter:\n  geoip: false\n", "fallback-filter.geoip: false\n"}) {
        const DnsOverrideResult result = Dns().applyOverrideYaml(text);
        EXPECT_EQ(result.keys, DnsOverrideKeys{DnsOverrideKey::fallbackFilterGeoip}) << text;
        // Just geoip changes, and the rest of the filter stays at its defaults.
        EXPECT_EQ(result.dns, Dns({.fallbackFilter = FallbackFilter({.geoip = false})})) << text;
    }
}

TEST(Dns, ApplyOverrideYamlRefusals) {
    struct Case {
        const char *text;
        const char *message;
    };
    // An unknown key is refused rather than skipped, so a typing mistake does not pass silently.
    // Inside the filter the message gives the full dotted path.
    const Case cases[] = {
        {"- 1.1.1.1\n", "The override must be a map of DNS keys"},
        {"cache: 10\n", "Unknown DNS key: cache"},
        {"fallback-filter:\n  geo: true\n", "Unknown DNS key: fallback-filter.geo"},
        {"fallback-filter: true\n", "fallback-filter must be a map"},
    };
    for (const Case &c : cases) {
        try {
            (void)Dns().applyOverrideYaml(c.text);
            // Reached when nothing was thrown; without it an accepted document would pass.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const OverrideFormatError &e) {
            EXPECT_EQ(e.message(), c.message) << c.text;
        }
    }
    // The key is known here but its value has the wrong kind, and that raises the reader's error
    // instead of OverrideFormatError.
    EXPECT_THROW((void)Dns().applyOverrideYaml("nameserver: one\n"), JsonReadError);
    EXPECT_THROW((void)Dns().applyOverrideYaml("nameserver-policy: text\n"), JsonReadError);
}

TEST(Dns, MergeOverride) {
    const Json base =
        parse(R"({"enable": true, "nameserver": ["a", "b"], "fallback-filter": {"geoip": true, "geoip-code": "CN"}})");
    // Lists are replaced whole, so ["a","b"] becomes ["c"]. The filter map is merged by entry:
    // geoip is overwritten, "geoip-code" stays because the override does not mention it, and
    // "domain" is added. The new key "ipv6" goes to the end.
    const Json merged = mergeDnsOverride(
        base, parse(R"({"nameserver": ["c"], "fallback-filter": {"geoip": false, "domain": ["d"]}, "ipv6": true})"));
    EXPECT_EQ(merged.dump(), R"({"enable":true,"nameserver":["c"],)"
                             R"("fallback-filter":{"geoip":false,"geoip-code":"CN","domain":["d"]},"ipv6":true})");
    EXPECT_EQ(base["nameserver"].size(), 2u) << "the base is not changed";
    // A base without a filter takes over the one from the override.
    EXPECT_EQ(mergeDnsOverride(parse(R"({"enable": true})"), parse(R"({"fallback-filter": {"geoip": false}})")).dump(),
              R"({"enable":true,"fallback-filter":{"geoip":false}})");
}

TEST(Dns, ApplicationKeys) {
    // The list comparison pins the order of the keys along with the selection.
    EXPECT_EQ(
        keyTexts(applicationDnsKeys()),
        (QStringList{"listen", "ipv6", "enhanced-mode", "fake-ip-filter", "fake-ip-filter-mode", "default-nameserver",
                     "nameserver", "fallback", "proxy-server-nameserver", "direct-nameserver"}));
}

} // namespace
