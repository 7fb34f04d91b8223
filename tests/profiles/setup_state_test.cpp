/*
 * Checks the value semantics of the records a profile's setup is built from: equality, matching
 * hashes, and copies that differ in the fields given. A test builds a base record, derives a
 * variant through copyWith or a second construction, and compares the two. Maps and JSON objects
 * must ignore the order of their keys, while lists and JSON arrays must respect it. Further tests
 * cover the state without a profile, the choice of a match target, the sharing of a large
 * configuration between copies, and the picking of local rule providers from migration data.
 */
#include "tests/support/json_text.h"
#include "tests/support/records/settings_test_support.h"
#include "veltrin/common/json.h"
#include "veltrin/profiles/migration_data.h"
#include "veltrin/profiles/setup_state.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Takes the id first and the text second, the reverse of Rule::parse. fromLatin1 turns each byte
// into one character, so rule texts outside Latin-1 would be garbled here.
Rule rule(qint64 id, const char *text) { return Rule::parse(QString::fromLatin1(text), id); }

// Only the four arguments vary and the rest is fixed, so a difference between two results comes
// from what the caller passed or from a later copyWith. C++20 wants the designated initializers in
// declaration order, so a new field has to go in at its own place.
SetupState customState(const OrderedMap<qint64> &providers, const ProxyDialerTargets &dialers, const QList<Rule> &rules,
                       const QList<Json> &chains = {}) {
    return SetupState({.profileId = 5,
                       .profileLastUpdateDate = 1700000000123,
                       .profileType = ProfileType::custom,
                       .extendType = ExtendType::standard,
                       .rules = rules,
                       .proxyGroups = {ProxyGroup({.id = 1, .name = "Auto", .type = GroupType::URLTest})},
                       .script = std::nullopt,
                       .overrides = ProfileOverrides(),
                       .clashProviders = {ClashProvider({.id = 77,
                                                         .label = "ads",
                                                         .url = "",
                                                         .behavior = RuleProviderBehavior::domain,
                                                         .format = RuleProviderFormat::text})},
                       .profileProviders = providers,
                       .proxyDialers = dialers,
                       .matchTarget = std::nullopt,
                       .proxyChains = chains});
}

TEST(SetupState, MapsCompareByEntriesListsInOrder) {
    const QList<Rule> rules = {rule(1, "DOMAIN,a.example,DIRECT"), rule(2, "MATCH,Auto")};
    const SetupState a = customState({{"Sub A", 1}, {"Sub B", 2}}, {{10, "Auto"}, {11, "HK"}}, rules);
    // Both maps are entered in reverse while the rules are the same list, which leaves map order
    // as the single difference from a.
    const SetupState b = customState({{"Sub B", 2}, {"Sub A", 1}}, {{11, "HK"}, {10, "Auto"}}, rules);
    // Same providers and dialers in another order: equal, with equal hashes.
    EXPECT_EQ(a, b);
    // Equal states must hash alike, so the hash cannot depend on the order in which map entries
    // are visited. Unequal states may still collide, so the inequality checks below compare no
    // hashes.
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // The same rules in another order: a rebuild is needed.
    EXPECT_NE(a, a.copyWith({.rules = QList<Rule>{rules[1], rules[0]}}));
    // Every field counts: a changed dialer, label or provider row.
    EXPECT_NE(a, a.copyWith({.proxyDialers = ProxyDialerTargets{{10, "Auto"}, {11, "JP"}}}));
    // The id stays 1 and only the name changes: the keys of the map count as well as its values.
    EXPECT_NE(a, a.copyWith({.profileProviders = OrderedMap<qint64>{{"Sub A renamed", 1}, {"Sub B", 2}}}));
    // The provider keeps its id 77 and its label; a new url inside one list element is enough to
    // make the states differ.
    EXPECT_NE(a, a.copyWith({.clashProviders =
                                 QList<ClashProvider>{a.clashProviders()[0].copyWith({.url = QString("https://x")})}}));
    // A nullopt that is passed must clear the field. If copyWith took it for a field left out, the
    // date would survive and the two states would be equal.
    EXPECT_NE(a, a.copyWith({.profileLastUpdateDate = std::nullopt}));
}

TEST(SetupState, ProxyChainsCompareDeeply) {
    const Json chain =
        veltrin::test::parse(R"({"id": "c1", "name": "Via JP", "hops": ["JP", {"x": 1, "y": [2]}], "enabled": true})");
    // Keys are shuffled at both levels and x is 1.0 instead of 1, so equality has to go by numeric
    // value and not by number type or text.
    const Json reordered = veltrin::test::parse(
        R"({"enabled": true, "hops": ["JP", {"y": [2], "x": 1.0}], "name": "Via JP", "id": "c1"})");
    // Only the two hops change places. An array is a sequence, so this chain is a different one.
    const Json otherHops =
        veltrin::test::parse(R"({"id": "c1", "name": "Via JP", "hops": [{"x": 1, "y": [2]}, "JP"], "enabled": true})");
    const SetupState a = customState({}, {}, {}, {chain});
    EXPECT_EQ(a, customState({}, {}, {}, {reordered}));
    // The hash has to follow the same rules as equality: one that mixed in key order or told 1
    // from 1.0 would break lookups in hashed containers.
    EXPECT_EQ(a.hashCode(), customState({}, {}, {}, {reordered}).hashCode());
    EXPECT_NE(a, customState({}, {}, {}, {otherHops}));
}

TEST(SetupState, NoProfileAndMatchTargets) {
    const ProfileOverrides fromUser = ProfileOverrides::fromPatch(PatchClashConfig());
    // The overrides are the one input; the checks below pin what the other fields fall back to,
    // including the file type, which keeps isCustom false.
    const SetupState none = SetupState::none(fromUser);
    EXPECT_EQ(none.profileId(), std::nullopt);
    EXPECT_EQ(none.profileType(), ProfileType::file);
    EXPECT_EQ(none.extendType(), ExtendType::standard);
    EXPECT_TRUE(none.rules().isEmpty() && none.proxyChains().isEmpty() && none.profileProviders().isEmpty());
    EXPECT_EQ(none.script(), std::nullopt);
    EXPECT_EQ(none.overrides(), fromUser);
    EXPECT_FALSE(none.isCustom());

    // The first argument wins once trimmed. If it is absent or blank after trimming, the second is
    // taken, and without a second the result is nullopt, not an empty string.
    EXPECT_EQ(effectiveMatchTarget(QString("  Proxy "), QString("Base")), QString("Proxy"));
    EXPECT_EQ(effectiveMatchTarget(QString("   "), std::nullopt), std::nullopt);
    EXPECT_EQ(effectiveMatchTarget(QString(""), QString("Base")), QString("Base"));
    EXPECT_EQ(effectiveMatchTarget(std::nullopt, std::nullopt), std::nullopt);
}

TEST(MakeRealProfileState, SharesTheConfigurationWhenCopied) {
    Json raw = Json::object();
    // The reference points into raw, so the list must be filled before raw is moved into the state
    // below; it is not to be used after that.
    Json &proxies = raw["proxies"] = Json::array();
    for (int i = 0; i < 1000; ++i)
        proxies.push_back({{"name", "p" + std::to_string(i)}, {"type", "ss"}});
    const MakeRealProfileState state({.profilesPath = "/home/p",
                                      .profileId = 3,
                                      .rawConfig = std::move(raw),
                                      .realPatchConfig = PatchClashConfig(),
                                      .overrides = ProfileOverrides(),
                                      .bypassPrivateRoute = true,
                                      .keepEmptyDnsOverrides = true,
                                      .appendSystemDns = false,
                                      .defaultUA = "Orbelith/v1",
                                      .authentication = {"u:p"},
                                      .injectedProxyProviders = JsonMap{{"Sub", Json{{"type", "file"}}}},
                                      .matchTarget = std::nullopt,
                                      .safeMode = false});
    const MakeRealProfileState copy = state;
    // Comparing addresses proves that a copy refers to the same configuration. An equality check
    // alone would also pass if all 1000 proxies had been cloned.
    EXPECT_EQ(&copy.rawConfig(), &state.rawConfig());
    EXPECT_EQ(copy, state);
    EXPECT_NE(state, state.copyWith({.safeMode = true}));
    // The key "Sub" is unchanged and only the nested type goes from file to http, so the
    // comparison has to reach into the values.
    EXPECT_NE(state, state.copyWith({.injectedProxyProviders = JsonMap{{"Sub", Json{{"type", "http"}}}}}));
}

TEST(MigrationData, EqualityAndLocalProviders) {
    const Json config = veltrin::test::parse(R"({"appSetting": {"locale": "fr"}, "proxyChains": {"1": "[]"}})");
    const Json reordered = veltrin::test::parse(R"({"proxyChains": {"1": "[]"}, "appSetting": {"locale": "fr"}})");
    const ClashProvider local = ClashProvider::create("local");
    // This provider has a URL and the one above has none, which is what localClashProviders goes
    // by at the end of the test.
    const ClashProvider remote = ClashProvider::create("remote", "https://rules.example/a.yaml");
    const MigrationData a({.configMap = config,
                           .clashProviders = {local, remote},
                           .proxyDialers = {ProxyDialer({.profileId = 1, .proxyId = 2, .target = "HK"})},
                           .includesTables = true});
    EXPECT_EQ(a, MigrationData({.configMap = reordered,
                                .clashProviders = {local, remote},
                                .proxyDialers = {ProxyDialer({.profileId = 1, .proxyId = 2, .target = "HK"})},
                                .includesTables = true}));
    EXPECT_NE(a, a.copyWith({.includesTables = false}));
    // As with the setup state, a nullopt that is passed clears the map instead of keeping it.
    EXPECT_NE(a, a.copyWith({.configMap = std::nullopt}));
    // Fields left out on both sides must compare equal, an absent configMap included.
    EXPECT_EQ(MigrationData({.includesTables = false}), MigrationData({.includesTables = false}));
    EXPECT_EQ(a.localClashProviders(), QList<ClashProvider>{local});
}

} // namespace
