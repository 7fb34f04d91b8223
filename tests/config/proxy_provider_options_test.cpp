// Proxy-provider options: JSON form and the core keys they add to a
// provider's definition.

#include "tests/support/json_text.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/config/config_defaults.h"
#include "veltrin/config/proxy_provider_options.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

using veltrin::test::parse;

// Unset options are still written as explicit nulls, so the stored form has a fixed shape. The
// comparison is on the dumped text, which makes key order and the nesting of the two sub-objects
// part of what is checked.
TEST(ProxyProviderOptions, DefaultJsonWritesEveryKeyWithNulls) {
    const ProxyProviderOptions options;
    EXPECT_EQ(options.toJson().dump(),
              R"({"health-check":{"url":null,"interval":null,"timeout":null,"lazy":null,"expected-status":null},)"
              R"("filter":null,"exclude-filter":null,"override":{"additional-prefix":null,"additional-suffix":null,)"
              R"("udp":null,"skip-cert-verify":null,"ip-version":null},"memberLayout":null})");
    // A null key and a missing key read the same: the all-null object above and an empty object
    // both give back the default options.
    EXPECT_EQ(ProxyProviderOptions::fromJson(options.toJson()), options);
    EXPECT_EQ(ProxyProviderOptions::fromJson(Json::object()), options);
    EXPECT_TRUE(options.toString().startsWith("ProxyProviderOptions(healthCheck: ProviderHealthCheck(url: null"));
}

TEST(ProxyProviderOptions, ReadingRules) {
    // Here some keys of each nested object are left out; they stay unset instead of failing the
    // read.
    const ProxyProviderOptions options = ProxyProviderOptions::fromJson(parse(
        R"({"health-check": {"interval": 300.5, "lazy": true}, "override": {"ip-version": "ipv6-prefer"},
            "filter": "HK", "memberLayout": ["a", "b"]})"));
    // A fractional number is accepted for an integer field: 300.5 comes out as 300.
    EXPECT_EQ(options.healthCheck().interval(), 300);
    EXPECT_EQ(options.proxyOverride().ipVersion(), IpVersion::ipv6Prefer);
    EXPECT_EQ(options.memberLayout(), (QStringList{"a", "b"}));
    // The round trip holds because the fraction is already gone before toJson writes the interval.
    EXPECT_EQ(ProxyProviderOptions::fromJson(options.toJson()), options);

    // Two kinds of failure are kept apart. A value of the wrong JSON type, whether nested, a whole
    // block or a list element, throws JsonReadError. A string that names no IpVersion has the
    // right type but throws ArgumentError.
    EXPECT_THROW((void)ProxyProviderOptions::fromJson(parse(R"({"override": {"udp": "yes"}})")), JsonReadError);
    EXPECT_THROW((void)ProxyProviderOptions::fromJson(parse(R"({"health-check": []})")), JsonReadError);
    EXPECT_THROW((void)ProxyProviderOptions::fromJson(parse(R"({"memberLayout": [1]})")), JsonReadError);
    EXPECT_THROW((void)ProxyProviderOptions::fromJson(parse(R"({"override": {"ip-version": "ipv5"}})")), ArgumentError);
}

TEST(ProxyProviderOptions, DefinitionHoldsOnlyWhatIsSet) {
    // Taken from the constant, so the expected texts below follow a change of the default URL.
    const QString testUrl = QString::fromLatin1(configDefaults::kDefaultTestUrl);
    struct Case {
        const char *name;
        ProxyProviderOptions options;
        std::string definition;
    };
    // One non-empty field is enough to write a health-check block, and the block then gains enable
    // and, if no URL is set, the default one: lazy alone gives enable, url and lazy. Empty strings
    // do not count as set in the health check or the override, so those rows give {}. The filter
    // differs: an empty one is written. A false lazy is a set value and is written too.
    const Case cases[] = {
        {"defaults", ProxyProviderOptions(), "{}"},
        {"a health check with only an empty URL",
         ProxyProviderOptions({.healthCheck = ProviderHealthCheck({.url = "", .expectedStatus = ""})}), "{}"},
        {"only lazy: the default test URL", ProxyProviderOptions({.healthCheck = ProviderHealthCheck({.lazy = true})}),
         R"({"health-check":{"enable":true,"url":")" + testUrl.toStdString() + R"(","lazy":true}})"},
        {"a full health check in key order",
         ProxyProviderOptions(
             {.healthCheck = ProviderHealthCheck(
                  {.url = "http://t", .interval = 60, .timeout = 5, .lazy = false, .expectedStatus = "204"})}),
         R"({"health-check":{"enable":true,"url":"http://t","interval":60,"timeout":5,"lazy":false,"expected-status":"204"}})"},
        {"an empty filter is kept", ProxyProviderOptions({.filter = "", .excludeFilter = "x"}),
         R"({"filter":"","exclude-filter":"x"})"},
        {"only an IP version",
         ProxyProviderOptions({.proxyOverride = ProviderOverride({.ipVersion = IpVersion::ipv4Prefer})}),
         R"({"override":{"ip-version":"ipv4-prefer"}})"},
        {"empty prefix and suffix are no override",
         ProxyProviderOptions({.proxyOverride = ProviderOverride({.additionalPrefix = "", .additionalSuffix = ""})}),
         "{}"},
        {"layout never reaches the core", ProxyProviderOptions({.memberLayout = QStringList{"a"}}), "{}"},
        {"every block in order",
         ProxyProviderOptions({.healthCheck = ProviderHealthCheck({.interval = 1}),
                               .filter = "f",
                               .proxyOverride = ProviderOverride({.additionalPrefix = "[p] ", .udp = true})}),
         R"({"health-check":{"enable":true,"url":")" + testUrl.toStdString() +
             R"(","interval":1},"filter":"f","override":{"additional-prefix":"[p] ","udp":true}})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.options.definition().dump(), c.definition) << c.name;
}

TEST(ProxyProviderOptions, CopyWithTellsClearedFromNotGiven) {
    // Both filters start out set, so the checks below can tell a cleared field from one left
    // alone.
    const ProxyProviderOptions options({.filter = "HK", .excludeFilter = "x"});
    // Naming a field with nullopt clears it, while a field the patch leaves out keeps its value;
    // that is why the second call still finds "x".
    EXPECT_EQ(options.copyWith({.filter = std::nullopt}).filter(), std::nullopt);
    EXPECT_EQ(options.copyWith({.filter = std::nullopt}).excludeFilter(), QString("x"));
    // A nested patch changes the block field by field. Both blocks start empty here, so the
    // results hold just the one patched value, and the untouched filter stays "HK".
    const ProxyProviderOptions nested = options.copyWith({.healthCheck = ProviderHealthCheck::Patch{.lazy = true},
                                                          .proxyOverride = ProviderOverride::Patch{.udp = false}});
    EXPECT_EQ(nested.healthCheck(), ProviderHealthCheck({.lazy = true}));
    EXPECT_EQ(nested.proxyOverride(), ProviderOverride({.udp = false}));
    EXPECT_EQ(nested.filter(), QString("HK"));
}

} // namespace
