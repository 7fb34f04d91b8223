/*
 * Checks how the network, VPN, login and access-control records are read from JSON and written
 * back, and what two of them derive from their fields. The reading tests pass JSON to fromJson and
 * compare with a record built from designated initializers, where a field left out keeps its
 * default. The writing test goes the other way and pins the text of toJson. The last two tests
 * need no JSON: they ask records directly for credentials(), toString() and withPackages(). The
 * tests share no state, so their order does not matter.
 */
#include "tests/support/json_text.h"
#include "tests/support/records/settings_test_support.h"
#include "veltrin/common/json.h"
#include "veltrin/settings/network_settings.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

using veltrin::test::parse;

TEST(NetworkProps, DefaultsFromNullAndEmptyObject) {
    // Null and an empty object both give the default-constructed record, so a caller with nothing
    // stored can pass null without a special case.
    const NetworkProps fromNull = NetworkProps::fromJson(nullptr);
    const NetworkProps fromEmpty = NetworkProps::fromJson(Json::object());
    EXPECT_EQ(fromNull, NetworkProps());
    EXPECT_EQ(fromEmpty, NetworkProps());
    // ASSERT ends the test on a wrong size because the next line indexes entry 8. A change to the
    // default list has to change this count too.
    ASSERT_EQ(fromEmpty.bypassDomain().size(), 12);
    EXPECT_EQ(fromEmpty.bypassDomain()[8], "172.2*");
    EXPECT_TRUE(fromEmpty.bypassPrivateRoute());
    EXPECT_TRUE(fromEmpty.autoSetSystemDns());
    EXPECT_EQ(VpnProps::fromJson(nullptr), VpnProps());
    EXPECT_TRUE(VpnProps().enable());
    EXPECT_EQ(VpnProps().accessControlProps().mode(), AccessControlMode::rejectSelected);
}

TEST(NetworkProps, BypassListOfEarlierVersions) {
    struct Case {
        const char *name;
        const char *json;
        QStringList expected;
    };
    // The five names go only as a complete set. The first case holds all five, so localhost and
    // both 10.* entries remain, duplicate included. The second lacks *360buyimg.com, so the other
    // four stay like ordinary entries.
    const Case cases[] = {
        {"the five earlier entries go, the rest keeps its order",
         R"({"bypassDomain": ["*zhihu.com", "localhost", "*zhimg.com", "*jd.com", "10.*",
                              "100ime-iat-api.xfyun.cn", "*360buyimg.com", "10.*"]})",
         {"localhost", "10.*", "10.*"}},
        {"four of the five: unchanged",
         R"({"bypassDomain": ["*zhihu.com", "*zhimg.com", "*jd.com", "10.*", "100ime-iat-api.xfyun.cn"]})",
         {"*zhihu.com", "*zhimg.com", "*jd.com", "10.*", "100ime-iat-api.xfyun.cn"}},
        {"an empty list stays empty", R"({"bypassDomain": []})", {}},
        {"null takes the default list", R"({"bypassDomain": null})", defaultBypassDomain()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NetworkProps::fromJson(parse(c.json)).bypassDomain(), c.expected) << c.name;
}

TEST(NetworkProps, WrongKindsFail) {
    // Reading does not convert between kinds: the string "true" is no boolean, one number fails a
    // whole list of strings, and an array is no object. A string that names no known mode is a
    // different failure and raises ArgumentError.
    EXPECT_THROW(NetworkProps::fromJson(parse(R"({"systemProxy": "true"})")), JsonReadError);
    EXPECT_THROW(NetworkProps::fromJson(parse(R"({"bypassDomain": ["a", 1]})")), JsonReadError);
    EXPECT_THROW(NetworkProps::fromJson(parse(R"({"authentication": []})")), JsonReadError);
    EXPECT_THROW(VpnProps::fromJson(parse(R"({"accessControlProps": {"mode": "whitelist"}})")), ArgumentError);
}

TEST(NetworkProps, WritesEveryKeyInOrderAndReadsBack) {
    const NetworkProps props(
        {.systemProxy = true,
         .bypassDomain = {"a"},
         .authentication = AuthenticationProps({.enable = true, .username = "u", .password = "p"})});
    const Json json = props.toJson();
    // The text is compared character for character, which fixes key order as well as names. Fields
    // not set above, such as bypassPrivateRoute, are written with their defaults and not left out.
    EXPECT_EQ(json.dump(), R"({"systemProxy":true,"bypassDomain":["a"],"bypassPrivateRoute":true,)"
                           R"("autoSetSystemDns":true,"appendSystemDns":false,)"
                           R"("authentication":{"enable":true,"username":"u","password":"p"}})");
    EXPECT_EQ(NetworkProps::fromJson(json), props);
    EXPECT_EQ(VpnProps::fromJson(VpnProps().toJson()), VpnProps());
    EXPECT_EQ(VpnProps().toJson().dump(),
              R"({"enable":true,"systemProxy":false,"ipv6":true,"allowBypass":false,"dnsHijacking":false,)"
              R"("accessControlProps":{"enable":false,"mode":"rejectSelected","acceptList":[],"rejectList":[],)"
              R"("sort":"none","isFilterSystemApp":true,"isFilterNonInternetApp":true}})");
}

TEST(AuthenticationProps, CredentialsAndMaskedText) {
    // A login needs both the switch and a username; if either is missing, the list is empty.
    EXPECT_EQ(AuthenticationProps({.enable = true, .username = ""}).credentials(), QStringList());
    EXPECT_EQ(AuthenticationProps({.enable = false, .username = "a", .password = "b"}).credentials(), QStringList());
    // An empty password still leaves the separator, so the username a alone gives "a:".
    EXPECT_EQ(AuthenticationProps({.enable = true, .username = "a"}).credentials(), QStringList{"a:"});
    // The username is joined as it stands: its own colon is not escaped, and a:b with c gives
    // a:b:c.
    EXPECT_EQ(AuthenticationProps({.enable = true, .username = "a:b", .password = "c"}).credentials(),
              QStringList{"a:b:c"});
    const QString text = AuthenticationProps({.enable = true, .username = "u", .password = "hunter2"}).toString();
    EXPECT_FALSE(text.contains("hunter2")) << text.toStdString();
    EXPECT_TRUE(text.contains("password: ***"));
}

TEST(AccessControlProps, WithPackages) {
    using M = AccessControlMode;
    // start, exclude and include are the input, the remaining fields the expected result. A
    // non-empty include list leads to acceptSelected whatever the mode was; with an empty one
    // these records keep their mode. The result is enabled in each case, even from a disabled
    // start.
    struct Case {
        const char *name;
        AccessControlProps start;
        QStringList exclude;
        QStringList include;
        bool enable;
        M mode;
        QStringList accept;
        QStringList reject;
    };
    // The third case traced: the user's b, c, d cut down to the include list a, b, c gives b, c,
    // and taking out the exclusion c leaves b. In the last case b was rejected before, so a, b
    // becomes an accept list of a, and the reject list still holds b.
    const Case cases[] = {
        {"disabled: the old reject list is not merged",
         AccessControlProps({.rejectList = {"old"}}),
         {"a", "b"},
         {},
         true,
         M::rejectSelected,
         {},
         {"a", "b"}},
        {"rejecting: exclusions are appended once",
         AccessControlProps({.enable = true, .rejectList = {"x"}}),
         {"a", "x", "a"},
         {},
         true,
         M::rejectSelected,
         {},
         {"x", "a"}},
        {"accepting with an include list: intersection, exclusions win",
         AccessControlProps({.enable = true, .mode = M::acceptSelected, .acceptList = {"b", "c", "d"}}),
         {"c"},
         {"a", "b", "c"},
         true,
         M::acceptSelected,
         {"b"},
         {}},
        {"disabled with an include list",
         AccessControlProps(),
         {"b"},
         {"a", "b", "a"},
         true,
         M::acceptSelected,
         {"a"},
         {}},
        {"accepting without an include list keeps the user's list minus exclusions",
         AccessControlProps({.enable = true, .mode = M::acceptSelected, .acceptList = {"a", "b"}}),
         {"b"},
         {},
         true,
         M::acceptSelected,
         {"a"},
         {}},
        {"rejecting with an include list drops rejected names",
         AccessControlProps({.enable = true, .rejectList = {"b"}}),
         {},
         {"a", "b"},
         true,
         M::acceptSelected,
         {"a"},
         {"b"}},
    };
    for (const Case &c : cases) {
        const AccessControlProps out = c.start.withPackages(c.exclude, c.include);
        EXPECT_EQ(out.enable(), c.enable) << c.name;
        EXPECT_EQ(out.mode(), c.mode) << c.name;
        EXPECT_EQ(out.acceptList(), c.accept) << c.name;
        EXPECT_EQ(out.rejectList(), c.reject) << c.name;
    }
    // With both arguments empty the record comes back as it was and is not switched on.
    // hasPackages() looks at the lists, not at the switch: this record is disabled and still has
    // packages.
    const AccessControlProps same({.acceptList = {"a"}});
    EXPECT_TRUE(same.withPackages({}, {}).identical(same));
    EXPECT_TRUE(same.hasPackages());
    EXPECT_FALSE(AccessControlProps().hasPackages());
}

} // namespace
