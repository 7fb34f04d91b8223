/*
 * Feeds JSON answers to ClashConfig::fromJson and checks what comes out as groups, rules, proxies
 * and provider names, then checks the opposite way through toJson and toString. Missing or null
 * sections read as empty, whereas one malformed entry makes the whole read throw. The two
 * directions do not mirror each other: rules arrive as texts and leave as records, and rule
 * providers arrive as map keys and leave as a list. Proxy is also tested by itself, for its search
 * fields and its text form.
 */
#include "tests/support/json_text.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/config/clash_config.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

TEST(ClashConfig, ReadsTheOutboundsAnswer) {
    // The three rules cover a known type, an unknown one and a rule without a payload. The
    // provider "cn" has a null value but still counts, because the names come from the map's keys.
    const Json answer = veltrin::test::parse(R"({
        "proxy-groups": [{"name": "Proxy", "type": "select", "proxies": ["HK"]}],
        "rules": ["DOMAIN-SUFFIX,a.com,Proxy", "FOO,bar,baz", "MATCH,Proxy"],
        "proxies": [{"name": "HK", "type": "Shadowsocks", "provider-name": "sub"}],
        "rule-providers": {"ads": {"type": "http"}, "cn": null},
        "sub-rules": {"s1": []}
    })");
    const ClashConfig config = ClashConfig::fromJson(answer);
    ASSERT_EQ(config.proxyGroups().size(), 1);
    EXPECT_EQ(config.proxyGroups()[0].name(), QStringLiteral("Proxy"));
    // The answer carries no ids, so reading has to supply them. The test checks that the id is
    // positive and does not pin its value.
    EXPECT_GT(config.proxyGroups()[0].id(), 0);
    ASSERT_EQ(config.rules().size(), 3);
    // An unknown rule type is a DOMAIN rule, not a failure.
    EXPECT_EQ(config.rules()[1].ruleAction(), RuleAction::DOMAIN);
    EXPECT_EQ(config.rules()[2].ruleAction(), RuleAction::MATCH);
    EXPECT_NE(config.rules()[0].id(), config.rules()[2].id());
    ASSERT_EQ(config.proxies().size(), 1);
    EXPECT_EQ(config.proxies()[0].providerName(), QStringLiteral("sub"));
    // The answer has no "proxy-providers" key, and that reads as an empty list.
    EXPECT_TRUE(config.proxyProviders().isEmpty());
    EXPECT_EQ(config.ruleProviders(), (QStringList{"ads", "cn"}));
    EXPECT_EQ(config.subRules(), QStringList{"s1"});

    EXPECT_EQ(ClashConfig::fromJson(Json::object()), ClashConfig());
    // A null section reads the same as a missing one, so the result equals the default
    // configuration.
    EXPECT_EQ(ClashConfig::fromJson(veltrin::test::parse(R"({"rules": null, "proxies": null})")), ClashConfig());
}

TEST(ClashConfig, FailsAsAWhole) {
    // An unknown group type fails, in contrast to an unknown rule type. The other entries have a
    // wrong kind of value, lack a proxy's type or are not a map at the top.
    const char *bad[] = {
        R"({"proxy-groups": [{"name": "G", "type": "smart"}]})",
        R"({"proxy-groups": ["G"]})",
        R"({"rules": ["DOMAIN,a.com,DIRECT", 5]})",
        R"({"rules": "DOMAIN,a.com,DIRECT"})",
        R"({"proxies": [{"name": "HK"}]})",
        R"({"proxies": [{"name": "HK", "type": 1}]})",
        R"({"proxy-providers": ["a"]})",
        R"([])",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_ANY_THROW(ClashConfig::fromJson(veltrin::test::parse(text)));
    }
    try {
        // The good first rule does not save the read. The error names the place with a zero-based
        // index, so the second entry is rules[1].
        ClashConfig::fromJson(veltrin::test::parse(R"({"rules": ["DOMAIN,a.com,DIRECT", 5]})"));
    } catch (const JsonReadError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("rules[1]: expected a text, found a number"));
    }
}

TEST(ClashConfig, WritesRecordsNotTexts) {
    // The rule gets the fixed id 3, which makes the text form checked at the end predictable.
    const ClashConfig config({.rules = {Rule::parse(u"MATCH,Proxy", 3)},
                              .proxies = {Proxy({.name = "HK", .type = "Vmess"})},
                              .ruleProviders = {"ads"}});
    const Json json = config.toJson();
    std::vector<std::string> keys;
    // Keys are collected in iteration order, so the comparison below pins their order as well as
    // their presence. Sections left unset are written too.
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"proxy-groups", "rules", "proxies", "proxy-providers", "rule-providers",
                                              "sub-rules"}));
    EXPECT_EQ(json["rules"][0]["ruleAction"], "MATCH");
    // Unset optional texts are written as null rather than left out.
    EXPECT_EQ(json["proxies"][0], veltrin::test::parse(R"({"name": "HK", "type": "Vmess", "now": null,
                                                  "serverDescription": null, "provider-name": null})"));
    EXPECT_EQ(json["rule-providers"], veltrin::test::parse(R"(["ads"])"));
    EXPECT_TRUE(config.toString().startsWith(QStringLiteral("ClashConfig(proxyGroups: [], rules: [Rule(id: 3")));
}

TEST(Proxy, RecordAndSearch) {
    const Proxy proxy = Proxy::fromJson(veltrin::test::parse(R"({"name": "HK", "type": "Selector", "now": "A"})"));
    EXPECT_EQ(proxy.now(), QStringLiteral("A"));
    // "now" is set to "A" here but is not searched. The server description joins the search fields
    // once it has a value.
    EXPECT_EQ(proxy.searchFields(), (QStringList{"HK", "Selector"}));
    EXPECT_EQ(proxy.copyWith({.serverDescription = "Tokyo"}).searchFields(), (QStringList{"HK", "Selector", "Tokyo"}));
    EXPECT_EQ(proxy.toString(),
              QStringLiteral("Proxy(name: HK, type: Selector, now: A, serverDescription: null, providerName: null)"));
    EXPECT_ANY_THROW(Proxy::fromJson(veltrin::test::parse(R"({"name": "HK", "type": "x", "now": 1})")));
}

} // namespace
