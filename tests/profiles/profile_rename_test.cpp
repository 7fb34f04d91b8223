/*
 * Checks that renaming a proxy, group, rule provider or proxy provider reaches the places in a
 * custom profile that refer to it, and leaves alone the same text where it means something else.
 * Each test of whole parts starts from a new fixture(), so the tests share no changed state and
 * can compare against a second, untouched copy. After a rename, several tests pass the result
 * through dataOf to customProfileIssues, which would report references left pointing at the old
 * name. The first test fixes what that check finds before any rename, and the others measure
 * against it.
 */
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/profiles/custom_checks.h"
#include "veltrin/profiles/profile_rename.h"
#include "veltrin/records/record_impl.h"

#include <gtest/gtest.h>

using namespace veltrin;

// Named rather than anonymous: the record's generated operations that no
// test calls are then not flagged as unused.
namespace rename_test {

// Stands for the profile record: the pick fields among others.
#define TEST_PROFILE_FIELDS(F, R)                                                                                      \
    R(qint64, id)                                                                                                      \
    F(QString, label, {})                                                                                              \
    F(std::optional<QString>, currentGroupName, std::nullopt)                                                          \
    F(OrderedMap<QString>, selectedMap, {})                                                                            \
    F(OrderedSet<QString>, unfoldSet, {})                                                                              \
    F(ProfileOverrides, overrides, {})

// Besides the picks it has an id, a label and overrides, which a rename of picks must hand back
// unchanged.
class TestProfile {
    VELTRIN_RECORD(TestProfile, TEST_PROFILE_FIELDS)
};

} // namespace rename_test

using rename_test::TestProfile;

// Takes the same field list as the class, so a new field is added once, in TEST_PROFILE_FIELDS.
VELTRIN_RECORD_IMPL(TestProfile, TEST_PROFILE_FIELDS)

namespace {

// A small custom profile with a name in every place one can stand.
CustomProfileParts fixture() {
    CustomProfileParts parts;
    // The first group names HK three ways: as member, as default and as fallback. The second lists
    // the first as a member, so a group rename must reach member lists too, and its usePosition
    // has another order than its use, which shows whether a rename keeps entries in place.
    parts.groups = {
        ProxyGroup({.id = 1,
                    .name = "Auto",
                    .type = GroupType::URLTest,
                    .proxies = QStringList{"HK", "JP"},
                    .use = QStringList{"subA"},
                    .usePosition = UsePosition{{"subA", 1}},
                    .defaultSelected = "HK",
                    .emptyFallback = "HK"}),
        ProxyGroup({.id = 2,
                    .name = "Select",
                    .type = GroupType::Selector,
                    .proxies = QStringList{"Auto", "HK", "DIRECT"},
                    .use = QStringList{"subA", "subB"},
                    .usePosition = UsePosition{{"subB", 0}, {"subA", 2}}}),
    };
    // Rule 14 names a sub-rule that is also called HK, so a rename that only matched text would
    // wrongly change it. Its content has a blank after one comma, which must survive a rename
    // inside the nested conditions.
    parts.rules = {
        Rule({.id = 11, .ruleAction = RuleAction::DOMAIN_SUFFIX, .content = "hk.example", .ruleTarget = "HK"}),
        Rule({.id = 12, .ruleAction = RuleAction::RULE_SET, .ruleTarget = "Auto", .ruleProvider = "cn"}),
        Rule({.id = 13, .ruleAction = RuleAction::AND, .content = "((RULE-SET,cn),(NETWORK,udp))", .ruleTarget = "HK"}),
        Rule({.id = 14,
              .ruleAction = RuleAction::SUB_RULE,
              .content = "(OR,((RULE-SET, cn),(RULE-SET,gfw)))",
              .subRule = "HK"}),
        Rule({.id = 15, .ruleAction = RuleAction::MATCH, .ruleTarget = "Select"}),
    };
    // JP dials through HK; US (which no group lists) through Auto.
    parts.dialers = {ProxyDialer({.profileId = 100, .proxyId = 22, .target = "HK"}),
                     ProxyDialer({.profileId = 100, .proxyId = 23, .target = "Auto"})};
    parts.overrides = ProfileOverrides(
        {.dns =
             Dns({.fakeIpFilter = {"rule-set:cn,private", "RULE-SET,cn,fake-ip"},
                  .nameserverPolicy = {{"rule-set:cn", "tls://1.1.1.1#HK;8.8.8.8"}, {"+.hk", "ts://HK"}},
                  .nameserver = {"https://dns.example/q#HK&h3=true", "ts://HK/dns#Auto", "https://plain.example/q"}}),
         .dnsOverrideKeys = {DnsOverrideKey::nameserver, DnsOverrideKey::nameserverPolicy,
                             DnsOverrideKey::fakeIpFilter},
         .ntp = Ntp({.enable = true, .dialerProxy = "HK"}),
         .ntpOverrideKeys = {NtpOverrideKey::enable, NtpOverrideKey::dialerProxy},
         .sniffer = Sniffer({.forceDomain = {"rule-set:cn"}, .skipDomain = {"rule-set:private,cn"}}),
         .snifferOverrideKeys = {SnifferOverrideKey::forceDomain, SnifferOverrideKey::skipDomain},
         .proxyProviders = {{"subA", ProxyProviderOptions()}, {"subB", ProxyProviderOptions()}}});
    // No group here is called Other, so its pick of HK must stay as it is when the proxy is
    // renamed.
    parts.picks = ProfilePicks({.selectedMap = {{"Select", "HK"}, {"Auto", "HK"}, {"Other", "HK"}},
                                .currentGroupName = "Auto",
                                .unfoldSet = {"Auto", "Select"}});
    return parts;
}

// The ids are 21, 22 and 23 for HK, JP and US, and both the dialers in fixture() and the index in
// dataOf rely on them. The list keeps the old names after a rename; the new ones reach the check
// through dataOf.
const QList<CustomProxy> &customProxies() {
    static const QList<CustomProxy> proxies = [] {
        QList<CustomProxy> out;
        qint64 id = 20;
        for (const char *name : {"HK", "JP", "US"})
            out.append(CustomProxy::fromDefinition(Json{{"name", name}, {"type", "ss"}}, ++id));
        return out;
    }();
    return proxies;
}

// The profile's data as the state builds it, with the proxies renamed.
CustomProfileData dataOf(const CustomProfileParts &parts, const QStringList &proxyNames) {
    OrderedMap<QString> dialers;
    // Proxy ids start at 21, so JP with id 22 is found at index 1. The names must therefore come
    // in the order of customProxies().
    for (const ProxyDialer &link : parts.dialers)
        dialers.set(proxyNames[int(link.proxyId() - 21)], link.target());
    // subC and china are known from the start, so a rename to them ends at a provider that exists.
    // The rule targets are worked out from the groups passed in and so follow a renamed group.
    return CustomProfileData({.proxyGroups = parts.groups,
                              .proxyProviders = OrderedSet<QString>{"subA", "subB", "subC"},
                              .ruleProviders = OrderedSet<QString>{"cn", "gfw", "china"},
                              .ruleTargets = CustomProfileData::ruleTargetsOf(parts.groups),
                              .proxies = OrderedSet<QString>(proxyNames),
                              .dialers = dialers});
}

using Entries = QList<OrderedMap<QString>::Entry>;

} // namespace

// The baseline for the later tests: rule 14 points at a sub-rule that the fixture does not have,
// and nothing else is wrong.
TEST(ProfileRename, TheFixtureStartsWithOnlyTheSubRuleIssue) {
    const CustomProfileParts parts = fixture();
    const CustomProfileIssues issues =
        customProfileIssues(dataOf(parts, {"HK", "JP", "US"}), parts.rules, customProxies(), parts.overrides);
    EXPECT_EQ(issues, CustomProfileIssues({.rules = IssuesById{{14, {MissingSubRuleIssue{"HK"}}}}}));
}

TEST(ProfileRename, AProxyNameTravelsEverywhere) {
    // The blank, slash, hash and question mark are there because a fragment and a host need
    // different escaping.
    const QString to = QStringLiteral("HK 01/#?");
    // The last argument says whether the name belongs to a group (true) or a proxy (false).
    const ProfileRename result = renamedProxyOrGroup(fixture(), "HK", to, false);
    ASSERT_TRUE(result.applied);
    EXPECT_TRUE(result.unrenamedDnsServers.isEmpty());
    const CustomProfileParts &p = result.parts;

    EXPECT_EQ(p.groups[0].proxies(), (QStringList{to, "JP"}));
    EXPECT_EQ(p.groups[0].defaultSelected(), to);
    EXPECT_EQ(p.groups[0].emptyFallback(), to);
    EXPECT_EQ(p.groups[0].use(), QStringList{"subA"});
    EXPECT_EQ(p.groups[1].proxies(), (QStringList{"Auto", to, "DIRECT"}));
    EXPECT_EQ(p.groups[1].name(), QString("Select"));

    EXPECT_EQ(p.rules[0].ruleTarget(), to);
    EXPECT_EQ(p.rules[2].ruleTarget(), to);
    EXPECT_EQ(p.rules[3], fixture().rules[3]); // a sub-rule's name is no proxy
    EXPECT_EQ(p.rules[4].ruleTarget(), QString("Select"));
    EXPECT_EQ(p.dialers[0].target(), to);
    EXPECT_EQ(p.dialers[1].target(), QString("Auto"));

    const Dns &dns = p.overrides.dns();
    EXPECT_EQ(dns.nameserver(), (QStringList{"https://dns.example/q#HK%2001/#?&h3=true",
                                             "ts://HK%2001%2F%23%3F/dns#Auto", "https://plain.example/q"}));
    // The value was written with ";" between its servers; once one of them is rewritten, the list
    // is joined again with a comma and a blank. The key "+.hk" is a domain pattern and stays.
    EXPECT_EQ(dns.nameserverPolicy().entries(),
              (Entries{{"rule-set:cn", "tls://1.1.1.1#HK%2001/#?, 8.8.8.8"}, {"+.hk", "ts://HK%2001%2F%23%3F"}}));
    EXPECT_EQ(p.overrides.ntp().dialerProxy(), to);
    // Reads the names back out of the rewritten servers, which shows that the escaping can be
    // undone to the exact new name.
    EXPECT_EQ(dnsProxies(p.overrides).values(), (QStringList{to, "Auto"}));

    // Picks follow only where the group lists the proxy; group names stay.
    EXPECT_EQ(p.picks.selectedMap().entries(), (Entries{{"Select", to}, {"Auto", to}, {"Other", "HK"}}));
    EXPECT_EQ(p.picks.currentGroupName(), QString("Auto"));

    // The renamed profile is as sound as before.
    const CustomProfileIssues issues =
        customProfileIssues(dataOf(p, {to, "JP", "US"}), p.rules, customProxies(), p.overrides);
    EXPECT_EQ(issues, CustomProfileIssues({.rules = IssuesById{{14, {MissingSubRuleIssue{"HK"}}}}}));
}

TEST(ProfileRename, AGroupNameTravelsEverywhereAndPicksFollowIt) {
    const ProfileRename result = renamedProxyOrGroup(fixture(), "Auto", "Fastest", true);
    ASSERT_TRUE(result.applied);
    const CustomProfileParts &p = result.parts;
    EXPECT_EQ(p.groups[0].name(), QString("Fastest"));
    EXPECT_EQ(p.groups[1].proxies(), (QStringList{"Fastest", "HK", "DIRECT"}));
    EXPECT_EQ(p.rules[1].ruleTarget(), QString("Fastest"));
    EXPECT_EQ(p.dialers[1].target(), QString("Fastest"));
    // Only the fragment changes here; the host HK is a proxy and stays.
    EXPECT_EQ(p.overrides.dns().nameserver()[1], QString("ts://HK/dns#Fastest"));
    // A group is the key in this map, so the key is replaced at its old position and the picked
    // proxy stays the same.
    EXPECT_EQ(p.picks.selectedMap().entries(), (Entries{{"Select", "HK"}, {"Fastest", "HK"}, {"Other", "HK"}}));
    EXPECT_EQ(p.picks.currentGroupName(), QString("Fastest"));
    EXPECT_EQ(p.picks.unfoldSet().values(), (QStringList{"Fastest", "Select"}));

    const CustomProfileIssues issues =
        customProfileIssues(dataOf(p, {"HK", "JP", "US"}), p.rules, customProxies(), p.overrides);
    EXPECT_EQ(issues, CustomProfileIssues({.rules = IssuesById{{14, {MissingSubRuleIssue{"HK"}}}}}));
}

TEST(ProfileRename, AProxyRenameThatMeetsAGroupNameIsLeftAlone) {
    // Two ways to collide: Auto is a group and not a proxy, and Select is already the name of a
    // group. Either way nothing is changed, not even in part.
    for (const auto &[from, to] : {std::pair{"Auto", "X"}, std::pair{"HK", "Select"}}) {
        const ProfileRename result = renamedProxyOrGroup(fixture(), from, to, false);
        EXPECT_FALSE(result.applied) << from;
        EXPECT_EQ(result.parts, fixture());
    }
}

// In a fragment "&" starts the next parameter, so "R&D" would be cut to "R" there. Such servers
// keep the old name and are reported, while the rename still applies everywhere else.
TEST(ProfileRename, ANameAFragmentCannotHoldIsReportedNotBroken) {
    const ProfileRename result = renamedProxyOrGroup(fixture(), "HK", "R&D", false);
    ASSERT_TRUE(result.applied);
    // The policy value held two servers, but only the one that names HK is listed, without its
    // neighbour 8.8.8.8.
    EXPECT_EQ(result.unrenamedDnsServers, (QStringList{"https://dns.example/q#HK&h3=true", "tls://1.1.1.1#HK"}));
    const Dns &dns = result.parts.overrides.dns();
    EXPECT_EQ(dns.nameserver()[0], QString("https://dns.example/q#HK&h3=true"));
    // A host can hold the "&", so this server is renamed and is missing from the report.
    EXPECT_EQ(dns.nameserver()[1], QString("ts://R&D/dns#Auto"));
    // What was left names a proxy that is gone: the DNS check says so.
    const CustomProfileParts &p = result.parts;
    const CustomProfileIssues issues =
        customProfileIssues(dataOf(p, {"R&D", "JP", "US"}), p.rules, customProxies(), p.overrides);
    // Two servers still name HK, yet the missing proxy is listed once.
    EXPECT_EQ(issues.dns(), QList<CustomIssue>{MissingProxiesIssue{{"HK"}}});
}

TEST(ProfileRename, ARuleProviderNameTravelsThroughRulesSubRulesAndOverrides) {
    const CustomProfileParts p = renamedRuleProvider(fixture(), "cn", "china");
    EXPECT_EQ(p.rules[1].ruleProvider(), QString("china"));
    EXPECT_EQ(p.rules[2].content(), QString("((RULE-SET,china),(NETWORK,udp))"));
    // Only the name is replaced: the blank before it and the other rule set stay as they were.
    EXPECT_EQ(p.rules[3].content(), QString("(OR,((RULE-SET, china),(RULE-SET,gfw)))"));
    EXPECT_EQ(p.rules[0], fixture().rules[0]);
    const ProfileOverrides &o = p.overrides;
    EXPECT_EQ(o.dns().fakeIpFilter(), (QStringList{"rule-set:china,private", "RULE-SET,china,fake-ip"}));
    // In a policy the rule set stands in the key, so here the map's keys change, with their order
    // kept.
    EXPECT_EQ(o.dns().nameserverPolicy().keys(), (QStringList{"rule-set:china", "+.hk"}));
    EXPECT_EQ(o.sniffer().forceDomain(), QStringList{"rule-set:china"});
    EXPECT_EQ(o.sniffer().skipDomain(), QStringList{"rule-set:private,china"});
    // Collects the names over the DNS and sniffer overrides, each once, so a leftover cn would
    // show up as a third entry.
    EXPECT_EQ(ruleSets(o).values(), (QStringList{"china", "private"}));
    EXPECT_EQ(p.groups, fixture().groups);
    EXPECT_EQ(p.picks, fixture().picks);
}

TEST(ProfileRename, AProxyProviderNameTravelsThroughUseAndUsePositions) {
    const CustomProfileParts p = renamedProxyProvider(fixture(), "subA", "subC");
    EXPECT_EQ(p.overrides.proxyProviders().keys(), (QStringList{"subC", "subB"}));
    EXPECT_EQ(p.groups[0].use(), QStringList{"subC"});
    EXPECT_EQ(p.groups[0].usePosition()->entries(), (QList<UsePosition::Entry>{{"subC", 1}}));
    EXPECT_EQ(p.groups[1].use(), (QStringList{"subC", "subB"}));
    // The entry keeps both its place in the map and its number: subA with 2 becomes subC with 2,
    // still after subB.
    EXPECT_EQ(p.groups[1].usePosition()->entries(), (QList<UsePosition::Entry>{{"subB", 0}, {"subC", 2}}));
    // dataOf always offers subA as well, which would hide a reference that was missed. Here the
    // known providers are cut down to subB and subC, so a group that still used subA would be
    // reported.
    const CustomProfileIssues issues = customProfileIssues(
        dataOf(p, {"HK", "JP", "US"}).copyWith({.proxyProviders = OrderedSet<QString>{"subB", "subC"}}), p.rules,
        customProxies(), p.overrides);
    EXPECT_TRUE(issues.proxyGroups().isEmpty()) << issues.toString().toStdString();
}

TEST(ProfileRename, PicksOfAProfileRecordFollowAndTheRestStays) {
    const TestProfile profile({.id = 5,
                               .label = "Mine",
                               .currentGroupName = "Auto",
                               .selectedMap = {{"Auto", "HK"}},
                               .unfoldSet = {"Auto"},
                               .overrides = fixture().overrides});
    // The members are listed under the group's old name, with old proxy names. Auto lists HK, so
    // its pick moves to HK2 in the same step as the group moves to Fastest.
    const TestProfile out =
        renamedPicks(profile, {{"Auto", "Fastest"}, {"HK", "HK2"}}, true, MembersByGroup{{"Auto", {"HK", "JP"}}});
    // The expected value is the original with only the pick fields replaced, so a change to the
    // label or the overrides, which mention HK often, would fail too.
    EXPECT_EQ(out, profile.copyWith({.currentGroupName = "Fastest",
                                     .selectedMap = OrderedMap<QString>{{"Fastest", "HK2"}},
                                     .unfoldSet = OrderedSet<QString>{"Fastest"}}));
}
