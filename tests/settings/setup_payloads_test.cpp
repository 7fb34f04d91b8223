// The payloads of setupConfig, buildProfile, initClash and the adapter
// options (golden keys), and the strict reader of a profile base.
#include "tests/support/json_text.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/config/update_params.h"
#include "veltrin/settings/setup_payloads.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

TEST(SetupPayloads, WritersGiveExactlyTheKeys) {
    // An empty selected-map is still written as {}, while an unset base leaves no key at all.
    EXPECT_EQ(SetupParams({.testUrl = "https://t", .skipCertVerify = false}).toJson().dump(),
              R"({"selected-map":{},"test-url":"https://t","skip-cert-verify":false})");
    const SetupBase base({.path = "/p/1.yaml", .overlay = "rules: []\n"});
    EXPECT_EQ(base.toJson().dump(), R"({"path":"/p/1.yaml","overlay":"rules: []\n"})");
    // match-target is optional as well: base alone dumps two keys, and the copy that sets
    // matchTarget adds the third.
    EXPECT_EQ(SetupParams({.selectedMap = {{"G", "a"}},
                           .testUrl = "u",
                           .skipCertVerify = true,
                           .base = base.copyWith({.matchTarget = QStringLiteral("DIRECT")})})
                  .toJson()
                  .dump(),
              R"({"selected-map":{"G":"a"},"test-url":"u","skip-cert-verify":true,)"
              R"("base":{"path":"/p/1.yaml","overlay":"rules: []\n","match-target":"DIRECT"}})");
    EXPECT_EQ(InitParams({.homeDir = "/home/u/.local/share/Orbelith", .version = 12}).toJson().dump(),
              R"({"home-dir":"/home/u/.local/share/Orbelith","version":12})");
    const Json vpn = VpnOptions({.enable = true, .port = 7890, .stack = "mixed", .mtu = 9000}).toJson();
    // Keys are gathered in iteration order and compared as a sequence, so an added, missing or
    // moved key fails. The expected order is not alphabetical, which relies on Json keeping the
    // order of insertion.
    std::vector<std::string> keys;
    for (auto it = vpn.begin(); it != vpn.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"enable", "port", "ipv6", "dnsHijacking", "accessControlProps",
                                              "allowBypass", "systemProxy", "bypassDomain", "stack", "routeAddress",
                                              "excludesAllRoutes", "mtu", "congestionController"}));
    EXPECT_TRUE(vpn["accessControlProps"].is_object());
}

TEST(SetupPayloads, UpdateParamsSendTheCoreTunBlock) {
    // The block is copied out of the temporary that toJson() returns; a reference into it would
    // dangle after this statement.
    const Json tun = UpdateParams().toJson()["tun"];
    std::vector<std::string> keys;
    for (auto it = tun.begin(); it != tun.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"enable", "device", "stack", "auto-route"}));
    EXPECT_EQ(tun["auto-route"], true);
}

TEST(SetupPayloads, ProfileBaseReading) {
    // config and digest are the two keys a base must have. The fields checked below fall back to
    // empty lists, 0 and false when their keys are absent.
    const ProfileBase minimal = ProfileBase::fromJson(veltrin::test::parse(R"({"config":{},"digest":"d1"})"));
    EXPECT_EQ(minimal.digest(), "d1");
    EXPECT_TRUE(minimal.matchRules().isEmpty());
    EXPECT_TRUE(minimal.present().isEmpty());
    EXPECT_EQ(minimal.proxies(), 0);
    EXPECT_FALSE(minimal.globalOverride());

    const ProfileBase full = ProfileBase::fromJson(veltrin::test::parse(
        R"({"config":{"mode":"rule","rule":["MATCH,DIRECT"]},"digest":"d","match-rules":["MATCH,DIRECT"],
            "proxies":12.9,"proxy-groups":2,"rules":40,"present":["mode","tun.stack"],"global-override":true})"));
    // A fractional count is cut off, not rounded: 12.9 reads as 12, where rounding would give 13.
    EXPECT_EQ(full.proxies(), 12);
    EXPECT_EQ(full.present(), QStringList({"mode", "tun.stack"}));
    EXPECT_TRUE(full.globalOverride());
    // Writing starts from the value already read, so proxies goes out as 12 and the two records
    // are equal although the source text had 12.9.
    EXPECT_EQ(ProfileBase::fromJson(full.toJson()), full);
    // The configuration is shared with copies, not duplicated.
    const ProfileBase copy = full;
    // The addresses are compared because equal contents would also hold for a deep copy.
    EXPECT_EQ(&copy.config(), &full.config());

    // Each text breaks one rule: digest or config absent, config an array, digest a number, a
    // number among the match-rules, a word as a count, a string as a flag. The type of the
    // exception is left open.
    for (const char *bad :
         {R"({"config":{}})", R"({"digest":"d"})", R"({"config":[],"digest":"d"})", R"({"config":{},"digest":1})",
          R"({"config":{},"digest":"d","match-rules":[1]})", R"({"config":{},"digest":"d","rules":"many"})",
          R"({"config":{},"digest":"d","global-override":"yes"})"})
        EXPECT_ANY_THROW(ProfileBase::fromJson(veltrin::test::parse(bad))) << bad;
}

} // namespace
