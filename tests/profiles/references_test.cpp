/*
 * Checks how names of rule sets, proxies and providers are found in rules, overrides, groups and
 * picks, and how a rename map rewrites them. The two directions differ: collecting from overrides
 * reads a section only when its override key is set, whereas renaming rewrites the stored values
 * whatever the keys. The helpers therefore build overrides with one section and its matching key.
 * Proxy names inside DNS server text are percent-decoded when read and encoded when written, and
 * one test sends awkward names through both to show that they agree.
 */
#include "tests/support/qt_print.h"
#include "veltrin/profiles/references.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// The set keeps insertion order, so comparing lists also checks the order in which names were
// found.
QStringList names(const OrderedSet<QString> &set) { return set.values(); }

ProfileOverrides withDns(const Dns &dns, const DnsOverrideKeys &keys) {
    return ProfileOverrides({.dns = dns, .dnsOverrideKeys = keys});
}

// The mode is set together with its own key, because ruleSets ignores a mode whose key is missing.
ProfileOverrides withFakeIpFilter(const QStringList &entries, std::optional<FakeIpFilterMode> mode = std::nullopt) {
    DnsOverrideKeys keys{DnsOverrideKey::fakeIpFilter};
    Dns dns({.fakeIpFilter = entries});
    if (mode) {
        // inserted and copyWith return new values, so both results have to be assigned back.
        keys = keys.inserted(DnsOverrideKey::fakeIpFilterMode);
        dns = dns.copyWith({.fakeIpFilterMode = *mode});
    }
    return withDns(dns, keys);
}

ProfileOverrides withPolicy(const DnsPolicy &policy) {
    return withDns(Dns({.nameserverPolicy = policy}), {DnsOverrideKey::nameserverPolicy});
}

// The skipDomain key goes along with the matchers; without it ruleSets would pass over them.
ProfileOverrides withSkipDomain(const QStringList &matchers) {
    return ProfileOverrides(
        {.sniffer = Sniffer({.skipDomain = matchers}), .snifferOverrideKeys = {SnifferOverrideKey::skipDomain}});
}

// The content is stored as given. Some tests pass DOMAIN here to show that the action, and not the
// look of the text, decides whether nested rules are searched.
Rule logicRule(RuleAction action, const QString &content) {
    return Rule({.id = 1, .ruleAction = action, .content = content, .ruleTarget = "Proxy"});
}

} // namespace

// ------------------------------------------------------------ rule sets

TEST(RuleSetReferences, TextReferencesFollowWhereTheyStand) {
    // The same text can name different sets depending on its place: "rule-set:a:b" gives "a:b" as
    // a policy key but "a" as a sniffer matcher. A comma changes the policy reading, so the key
    // "rule-set:a,b:c" gives "a" and "b" and loses ":c".
    struct Case {
        const char *what;
        ProfileOverrides overrides;
        QStringList expected;
    };
    // In rule mode "RULE-SET,cn,fake-ip" is a rule that names "cn", while "rule-set:gfw" is no
    // rule and names nothing. If the mode's key is missing, the mode does not apply and
    // "rule-set:gfw" counts again.
    const QList<Case> cases = {
        {"filter entries, any letter case",
         withFakeIpFilter({"rule-set:cn,private", "RULE-SET:cn", "+.lan"}),
         {"cn", "private"}},
        {"a policy key reads to its end without a comma", withPolicy({{"rule-set:a:b", "1.1.1.1"}}), {"a:b"}},
        {"a sniffer matcher ends at the colon", withSkipDomain({"rule-set:a:b"}), {"a"}},
        {"a policy key with a comma ends at the colon", withPolicy({{"rule-set:a,b:c", "1.1.1.1"}}), {"a", "b"}},
        {"the bare prefix names the empty set", withSkipDomain({"rule-set:"}), {""}},
        {"pieces are not trimmed", withSkipDomain({"rule-set:a, b"}), {"a", " b"}},
        {"in rule mode entries are rules",
         withFakeIpFilter({"RULE-SET,cn,fake-ip", "rule-set:gfw", "DOMAIN,x.com,real-ip"}, FakeIpFilterMode::rule),
         {"cn"}},
        {"a rule-mode value without its key is no rule mode",
         withDns(Dns({.fakeIpFilter = {"rule-set:gfw"}, .fakeIpFilterMode = FakeIpFilterMode::rule}),
                 {DnsOverrideKey::fakeIpFilter}),
         {"gfw"}},
        {"a policy that is not overridden says nothing",
         withDns(Dns({.nameserverPolicy = {{"rule-set:cn", "1.1.1.1"}}}), {DnsOverrideKey::nameserver}),
         {}},
        {"a matcher that is not overridden says nothing",
         ProfileOverrides({.sniffer = Sniffer({.forceDomain = {"rule-set:cn"}})}),
         {}},
        {"only the ASCII keyword opens a reference", withSkipDomain({"rule-ſet:cn"}), {}},
    };
    // The last case is spelt with the long s, which Unicode case folding treats as an "s". Folding
    // the whole alphabet would take it for the prefix.
    for (const Case &c : cases)
        EXPECT_EQ(names(ruleSets(c.overrides)), c.expected) << c.what;
}

TEST(RuleSetReferences, SectionsAreReadInOrderAndEachNameOnce) {
    const ProfileOverrides overrides(
        {.dns = Dns({.fakeIpFilter = {"rule-set:b,a"},
                     .nameserverPolicy = {{"rule-set:a", "1.1.1.1"}},
                     .proxyServerNameserverPolicy = {{"rule-set:c", "1.1.1.1"}}}),
         .dnsOverrideKeys = {DnsOverrideKey::fakeIpFilter, DnsOverrideKey::proxyServerNameserverPolicy,
                             DnsOverrideKey::nameserverPolicy},
         .sniffer = Sniffer({.forceDomain = {"rule-set:d"}, .skipDstAddress = {"rule-set:b,e"}}),
         .snifferOverrideKeys = {SnifferOverrideKey::skipDstAddress, SnifferOverrideKey::forceDomain}});
    // The order is fixed and does not follow the key sets. The nameserver policy gives "a", the
    // proxy server policy "c", and the fake IP filter adds "b", its "a" being known already. The
    // sniffer comes last: "d" from forceDomain, then "e" from skipDstAddress.
    EXPECT_EQ(names(ruleSets(overrides)), (QStringList{"a", "c", "b", "d", "e"}));
}

TEST(RuleSetReferences, RulesNameTheirProviderOrTheirNestedSets) {
    EXPECT_EQ(ruleSets(Rule({.id = 1, .ruleAction = RuleAction::RULE_SET, .ruleProvider = "cn"})), QStringList{"cn"});
    // A rule set rule without a provider must give no name at all, not an empty one.
    EXPECT_TRUE(ruleSets(Rule({.id = 1, .ruleAction = RuleAction::RULE_SET})).isEmpty());
    // Spaces around the keyword and the name are dropped on reading: "(rule-set , cn)" gives "cn"
    // and "(RuLe-SeT,gfw )" gives "gfw". The NETWORK part contributes nothing.
    EXPECT_EQ(ruleSets(logicRule(RuleAction::AND, "((rule-set , cn),(NETWORK,udp),(RuLe-SeT,gfw ))")),
              (QStringList{"cn", "gfw"}));
    EXPECT_EQ(ruleSets(logicRule(RuleAction::SUB_RULE, "(RULE-SET,cn)")), QStringList{"cn"});
    EXPECT_TRUE(ruleSets(Rule({.id = 1, .ruleAction = RuleAction::AND})).isEmpty());
    // A domain that merely looks like a reference is no nested rule.
    EXPECT_TRUE(ruleSets(logicRule(RuleAction::DOMAIN, "(RULE-SET,cn)")).isEmpty());
}

TEST(RuleSetRenames, RulesKeepTheirSpacingAndOtherNames) {
    const RenameMap renames{{"cn", "china"}};
    // Names are compared whole, so "cnx" must survive a rename of "cn". The first part has spaces
    // on both sides of the name, and only the name between them may be replaced.
    const Rule logic = logicRule(RuleAction::OR, "((rule-set , cn ),(RULE-SET,cnx),(RULE-SET,cn))");
    EXPECT_EQ(renamedRuleSets(logic, renames).content(),
              QString("((rule-set , china ),(RULE-SET,cnx),(RULE-SET,china))"));
    const Rule set({.id = 1, .ruleAction = RuleAction::RULE_SET, .ruleProvider = "cn"});
    EXPECT_EQ(renamedRuleSets(set, renames).ruleProvider(), QString("china"));
    EXPECT_EQ(renamedRuleSets(set, RenameMap{{"x", "y"}}).ruleProvider(), QString("cn"));
    const Rule domain = logicRule(RuleAction::DOMAIN, "(RULE-SET,cn)");
    // Comparing the whole rule shows that a DOMAIN rule comes back untouched although its content
    // looks like a reference.
    EXPECT_EQ(renamedRuleSets(domain, renames), domain);
}

TEST(RuleSetRenames, OverridesRenameEveryPlaceWhateverTheKeys) {
    // No override key is set, so ruleSets would find nothing here. The rename still has to reach
    // these values, or they would name a set that is gone as soon as a key is switched on.
    const ProfileOverrides overrides(
        {.dns = Dns({.fakeIpFilter = {"rule-set:cn,private", "RULE-SET,cn,fake-ip",
                                      "AND,((RULE-SET,cn),(NETWORK,udp)),real-ip", "cn.example"},
                     .nameserverPolicy = {{"rule-set:cn,private", "1.1.1.1, 8.8.8.8"}, {"+.cn", "223.5.5.5"}},
                     .proxyServerNameserverPolicy = {{"rule-set:cn", "1.1.1.1"}}}),
         .sniffer = Sniffer({.forceDomain = {"rule-set:cn"},
                             .skipDomain = {"rule-set:cn:x"},
                             .skipSrcAddress = {"rule-set:private,cn"},
                             .skipDstAddress = {"cn"}})});
    const ProfileOverrides out = renamedRuleSets(overrides, {{"cn", "cn2"}});
    // No rule mode is set, yet the prefix form, the plain rule and the rule nested in AND are all
    // rewritten. "cn.example" merely begins with the old name and stays.
    EXPECT_EQ(out.dns().fakeIpFilter(), (QStringList{"rule-set:cn2,private", "RULE-SET,cn2,fake-ip",
                                                     "AND,((RULE-SET,cn2),(NETWORK,udp)),real-ip", "cn.example"}));
    EXPECT_EQ(out.dns().nameserverPolicy().entries(),
              (QList<DnsPolicy::Entry>{{"rule-set:cn2,private", "1.1.1.1, 8.8.8.8"}, {"+.cn", "223.5.5.5"}}));
    EXPECT_EQ(out.dns().proxyServerNameserverPolicy().keys(), QStringList{"rule-set:cn2"});
    EXPECT_EQ(out.sniffer().forceDomain(), QStringList{"rule-set:cn2"});
    // The name ends at the colon, and the ":x" behind it has to be put back unchanged.
    EXPECT_EQ(out.sniffer().skipDomain(), QStringList{"rule-set:cn2:x"});
    EXPECT_EQ(out.sniffer().skipSrcAddress(), QStringList{"rule-set:private,cn2"});
    // A bare "cn" without the prefix is no reference, even though it equals the renamed set.
    EXPECT_EQ(out.sniffer().skipDstAddress(), QStringList{"cn"});
    // Nothing else moves.
    EXPECT_EQ(out.copyWith({.dns = overrides.dns(), .sniffer = overrides.sniffer()}), overrides);
}

TEST(RuleSetRenames, PolicyKeysThatMeetKeepTheEarlierPlaceAndTheLaterValue) {
    const ProfileOverrides overrides =
        withPolicy({{"rule-set:a", "1.1.1.1"}, {"+.x", "2.2.2.2"}, {"rule-set:b", "3.3.3.3"}});
    const ProfileOverrides out = renamedRuleSets(overrides, {{"b", "a"}});
    EXPECT_EQ(out.dns().nameserverPolicy().entries(),
              (QList<DnsPolicy::Entry>{{"rule-set:a", "3.3.3.3"}, {"+.x", "2.2.2.2"}}));
}

// ---------------------------------------------------------- DNS proxies

TEST(DnsServerProxies, FragmentAndHostPartNameProxies) {
    // The decoded fragment is split at "&". Pieces with "=" are parameters, and of the others the
    // last one is the proxy name. "A&B" therefore gives "B", and "A&" gives none because the empty
    // last piece takes the place of "A".
    struct Case {
        const char *server;
        QStringList expected;
    };
    // For schemes such as "ts" and "easytier", in any letter case, the host part up to "/" or "?"
    // is a proxy name too, and it is listed before the one in the fragment. For "https" the host
    // is an ordinary address.
    const QList<Case> cases = {
        {"https://dns.example/dns-query#Proxy%20A&ecs=1.2.3.0/24", {"Proxy A"}},
        {"https://dns.example/dns-query#h3=true", {}},
        {"tls://1.1.1.1#A&B", {"B"}},
        {"tls://1.1.1.1#A%26B", {"B"}}, // decoded before it is split
        {"tls://1.1.1.1#A&", {}},       // the last piece is empty
        {"tls://1.1.1.1#%E4%BB%A3%E7%90%86", {"代理"}},
        {"tls://1.1.1.1#100%", {"100%"}}, // malformed escape: used as it is
        {"tls://1.1.1.1#%FF", {"%FF"}},   // not UTF-8: used as it is
        {"tls://1.1.1.1#a+b", {"a+b"}},
        {"TailScale://node1", {"node1"}},
        {"tailscale://", {}},
        {"ts://node%201/dns?x=1#Relay", {"node 1", "Relay"}},
        {"et://peer?k=v", {"peer"}},
        {"easytier://peer#", {"peer"}},
        {"://node1", {}},
        {"https://node1/dns", {}},
        {"8.8.8.8", {}},
    };
    // In "a+b" the plus must stay a plus: only percent escapes are decoded, not the form encoding
    // in which it means a space.
    for (const Case &c : cases)
        EXPECT_EQ(dnsServerProxies(c.server), c.expected) << c.server;
}

TEST(DnsServerProxies, OverridesCollectOverriddenListsThenPolicies) {
    const ProfileOverrides overrides(
        {.dns = Dns({.defaultNameserver = {"tls://1.1.1.1#D"},
                     .nameserverPolicy = {{"+.a", "tls://x#P1;ts://P2"}, {"+.b", "tls://y#N"}},
                     .nameserver = {"https://n#N", "ts://T#N"},
                     .fallback = {"https://f#F"},
                     .proxyServerNameserver = {"https://p#S"},
                     .directNameserver = {"https://d#Dir"}}),
         .dnsOverrideKeys = {DnsOverrideKey::nameserverPolicy, DnsOverrideKey::nameserver,
                             DnsOverrideKey::directNameserver}});
    // The lists come first although the policy key is named first: "N" and "T" from nameserver,
    // "Dir" from directNameserver, then "P1" and "P2" from the policy value split at ";". The
    // second "N" adds nothing, and "D", "F" and "S" are missing because their lists have no key.
    EXPECT_EQ(names(dnsProxies(overrides)), (QStringList{"N", "T", "Dir", "P1", "P2"}));
}

TEST(DnsServerProxies, NtpProxyOnlyWhenOverriddenAndSet) {
    // The value is set but its key is not, so the profile does not override it and it must not
    // count as a use.
    EXPECT_EQ(ntpProxy(ProfileOverrides({.ntp = Ntp({.dialerProxy = "P"})})), std::nullopt);
    EXPECT_EQ(ntpProxy(ProfileOverrides(
                  {.ntp = Ntp({.dialerProxy = "P"}), .ntpOverrideKeys = {NtpOverrideKey::dialerProxy}})),
              QString("P"));
    // Here the key is set but the name is empty. That means no proxy, and it must come back as
    // nullopt so that no caller has to handle an empty name.
    EXPECT_EQ(
        ntpProxy(ProfileOverrides({.ntp = Ntp({.dialerProxy = ""}), .ntpOverrideKeys = {NtpOverrideKey::dialerProxy}})),
        std::nullopt);
}

TEST(DnsServerRenames, OnlyServersNamingARenamedProxyChange) {
    const RenameMap renames{{"Proxy A", "Proxy B"}, {"node1", "node 2"}, {"X", "50% off, now; or never"}};
    struct Case {
        const char *server;
        const char *expected;
    };
    const QList<Case> cases = {
        {"https://dns.example/q#Proxy%20A&ecs=1.2.3.0/24", "https://dns.example/q#Proxy%20B&ecs=1.2.3.0/24"},
        {"https://dns.example/q#Other&ecs=1.2.3.0%2F24", "https://dns.example/q#Other&ecs=1.2.3.0%2F24"},
        {"https://dns.example/q#h3=true", "https://dns.example/q#h3=true"},
        {"https://dns.example/q", "https://dns.example/q"},
        {"tls://1.1.1.1#X", "tls://1.1.1.1#50%25%20off%2C%20now%3B%20or%20never"},
        {"TS://node1/dns?x=1#Proxy A", "TS://node%202/dns?x=1#Proxy%20B"},
        {"ts://node%31", "ts://node%202"},
        {"tls://node1#node1", "tls://node1#node%202"}, // not a host-part scheme
    };
    for (const Case &c : cases) {
        const QString out = renamedDnsServer(c.server, renames);
        EXPECT_EQ(out, QString(c.expected)) << c.server;
    }
}

TEST(DnsServerRenames, RenamedNamesReadBackAsThemselves) {
    // Characters that would end a host part or open a fragment, escapes and
    // policy separators all survive the trip through the server text.
    const QStringList tricky = {"a/b", "a?b", "a#b", "100%", "%41", "a b", "a,b;c", "代理 #1"};
    // "%41" is a literal name here. Its percent sign has to be escaped itself, or the name would
    // read back as "A".
    for (const QString &name : tricky) {
        const RenameMap renames{{"old", name}};
        // The first server holds the name in both its host part and its fragment, the second in
        // the host part alone, so both ways of writing are covered.
        for (const QString &server : {QStringLiteral("ts://old/dns#old"), QStringLiteral("easytier://old")}) {
            const QString out = renamedDnsServer(server, renames);
            const QStringList read = dnsServerProxies(out);
            // This has to be fatal: with an empty list the loop below would check nothing and the
            // test would pass.
            ASSERT_FALSE(read.isEmpty()) << out.toStdString();
            for (const QString &proxy : read)
                EXPECT_EQ(proxy, name) << out.toStdString();
            // A policy value keeps the renamed server in one piece.
            const ProfileOverrides policy =
                renamedProxies(withPolicy({{"+.x", server + QStringLiteral(", 1.1.1.1")}}), renames);
            // A raw "," or ";" from a name like "a,b;c" would cut the policy value in the middle
            // of the server. The plain address behind it names no proxy, so exactly one name must
            // come back.
            EXPECT_EQ(names(dnsProxies(policy)), QStringList{name})
                << policy.dns().nameserverPolicy().toString().toStdString();
        }
    }
}

TEST(DnsServerRenames, NamesTheFragmentCannotHoldAreLeftAndReported) {
    // Escaping cannot help in a fragment, because it is decoded before it is split: "R%26D" turns
    // into "R&D" and would read as "D". Likewise "k=v" would read as a parameter.
    const RenameMap renames{{"A", "R&D"}, {"B", "k=v"}};
    const ProfileOverrides overrides = withDns(
        Dns({.nameserverPolicy = {{"+.x", "tls://p#B"}}, .nameserver = {"https://n#A", "ts://A", "https://m#C"}}), {});
    // The key set is empty, so neither the rename nor the report of servers left behind may depend
    // on the override keys.
    const ProfileOverrides out = renamedProxies(overrides, renames);
    // The host part can take either name; the fragments stay as they were.
    EXPECT_EQ(out.dns().nameserver(), (QStringList{"https://n#A", "ts://R&D", "https://m#C"}));
    EXPECT_EQ(out.dns().nameserverPolicy().value("+.x"), QString("tls://p#B"));
    EXPECT_EQ(unrenamableDnsServers(overrides, renames), (QStringList{"https://n#A", "tls://p#B"}));
    EXPECT_TRUE(unrenamableDnsServers(overrides, {{"A", "fine"}}).isEmpty());
    EXPECT_FALSE(fitsDnsFragment("R&D"));
    EXPECT_FALSE(fitsDnsFragment("k=v"));
    // "/", "#" and "%" do not separate anything once the fragment is decoded, so escaping is
    // enough for them.
    EXPECT_TRUE(fitsDnsFragment("a/b#c%"));
}

TEST(DnsServerRenames, PolicyValuesKeepTheirSeparatorsUnlessAServerChanges) {
    // Both values separate their servers with ";", but only the second contains the proxy to be
    // renamed.
    const ProfileOverrides overrides =
        withPolicy({{"+.a", "tls://x#Other;https://y#Other"}, {"+.b", "tls://x#Old;https://y#Other"}});
    const ProfileOverrides out = renamedProxies(overrides, {{"Old", "New"}});
    EXPECT_EQ(out.dns().nameserverPolicy().value("+.a"), QString("tls://x#Other;https://y#Other"));
    // A changed value is taken apart and joined again with ", ", which is why its ";" is gone,
    // while the untouched value above keeps its own.
    EXPECT_EQ(out.dns().nameserverPolicy().value("+.b"), QString("tls://x#New, https://y#Other"));
}

TEST(DnsServerRenames, OverridesRenameServersAndNtpOnly) {
    // "P" also stands where it is not a proxy: as a fake IP filter entry, a policy key and a
    // sniffer matcher. A plain text replacement would change those as well.
    const ProfileOverrides overrides({.dns = Dns({.defaultNameserver = {"tls://a#P"},
                                                  .fakeIpFilter = {"P"},
                                                  .nameserver = {"tls://b#P"},
                                                  .fallback = {"tls://c#P"},
                                                  .proxyServerNameserver = {"tls://d#P"},
                                                  .proxyServerNameserverPolicy = {{"P", "tls://e#P"}},
                                                  .directNameserver = {"tls://f#P"}}),
                                      .ntp = Ntp({.dialerProxy = "P"}),
                                      .sniffer = Sniffer({.forceDomain = {"P"}})});
    const ProfileOverrides out = renamedProxies(overrides, {{"P", "Q"}});
    const Dns &dns = out.dns();
    EXPECT_EQ(dns.defaultNameserver(), QStringList{"tls://a#Q"});
    EXPECT_EQ(dns.nameserver(), QStringList{"tls://b#Q"});
    EXPECT_EQ(dns.fallback(), QStringList{"tls://c#Q"});
    EXPECT_EQ(dns.proxyServerNameserver(), QStringList{"tls://d#Q"});
    // The key is what the policy matches on and stays "P"; only the server in the value follows
    // the rename.
    EXPECT_EQ(dns.proxyServerNameserverPolicy().entries(), (QList<DnsPolicy::Entry>{{"P", "tls://e#Q"}}));
    EXPECT_EQ(dns.directNameserver(), QStringList{"tls://f#Q"});
    EXPECT_EQ(dns.fakeIpFilter(), QStringList{"P"});
    EXPECT_EQ(out.ntp().dialerProxy(), QString("Q"));
    EXPECT_EQ(out.sniffer(), overrides.sniffer());
}

// ------------------------------------------------------ groups and picks

TEST(ProxyRenames, GroupsRenameMembersPicksAndFallbackButNotThemselves) {
    // The group's own name and its provider are both spelt like the renamed proxy, so a rename
    // that reaches too far shows up in the comparison.
    const ProxyGroup group({.id = 1,
                            .name = "P",
                            .type = GroupType::Fallback,
                            .proxies = QStringList{"P", "A", "B"},
                            .use = QStringList{"P"},
                            .defaultSelected = "P",
                            .emptyFallback = "P"});
    const ProxyGroup out = renamedProxies(group, {{"P", "Q"}});
    // Comparing with a copy that changes just three fields also shows that the name, "use" and the
    // remaining fields stay as they were.
    EXPECT_EQ(out,
              group.copyWith({.proxies = QStringList{"Q", "A", "B"}, .defaultSelected = "Q", .emptyFallback = "Q"}));
    // With no members, pick or fallback there is nothing to rename, and the unset fields must not
    // turn into something else.
    const ProxyGroup bare({.id = 2, .name = "G", .type = GroupType::Selector});
    EXPECT_EQ(renamedProxies(bare, {{"P", "Q"}}), bare);
}

TEST(ProxyRenames, ProviderRenamesReachUseAndUsePositions) {
    // "sub" is both a provider in "use" and a member in "proxies"; only the provider is being
    // renamed.
    const ProxyGroup group({.id = 1,
                            .name = "G",
                            .type = GroupType::Selector,
                            .proxies = QStringList{"sub"},
                            .use = QStringList{"sub", "other"},
                            .usePosition = UsePosition{{"other", 0}, {"sub", 1}}});
    const ProxyGroup out = renamedProxyProviders(group, {{"sub", "Sub 2"}});
    EXPECT_EQ(out.use(), (QStringList{"Sub 2", "other"}));
    // Positions are keyed by provider name and have to move together with "use", or position 1
    // would belong to a provider the group no longer uses. The order of the entries stays.
    EXPECT_EQ(out.usePosition()->entries(), (QList<UsePosition::Entry>{{"other", 0}, {"Sub 2", 1}}));
    EXPECT_EQ(out.proxies(), QStringList{"sub"});
}

TEST(ProxyRenames, PicksFollowOnlyMembersAndGroupNamesOnlyWhenAsked) {
    // "A" is a proxy picked in two groups and also the name of a group, so each role can be told
    // apart in the result.
    const ProfilePicks picks(
        {.selectedMap = {{"G", "A"}, {"H", "A"}, {"A", "X"}}, .currentGroupName = "G", .unfoldSet = {"G", "H"}});
    // H picks a provider's proxy called A: not a member, so it stays.
    const MembersByGroup members{{"G", {"A", "B"}}, {"H", {}}, {"A", {"X"}}};
    // With false, the map renames proxies only. The pick in G is one of its members and becomes
    // "A2", while the key "A" is a group name and stays.
    const ProfilePicks proxyRenamed = renamedPicks(picks, {{"A", "A2"}}, false, members);
    EXPECT_EQ(proxyRenamed.selectedMap().entries(),
              (QList<OrderedMap<QString>::Entry>{{"G", "A2"}, {"H", "A"}, {"A", "X"}}));
    EXPECT_EQ(proxyRenamed.currentGroupName(), QString("G"));

    const ProfilePicks groupRenamed = renamedPicks(picks, {{"G", "H"}}, true, members);
    // G becomes H: the later pick lands at the earlier place.
    EXPECT_EQ(groupRenamed.selectedMap().entries(), (QList<OrderedMap<QString>::Entry>{{"H", "A"}, {"A", "X"}}));
    EXPECT_EQ(groupRenamed.currentGroupName(), QString("H"));
    // "G" turns into "H", which is in the set already, so a single entry remains.
    EXPECT_EQ(groupRenamed.unfoldSet().values(), QStringList{"H"});
    // Picks with nothing in them must come back equal, without a group name or an entry made up
    // from the map.
    EXPECT_EQ(renamedPicks(ProfilePicks(), {{"G", "H"}}, true, members), ProfilePicks());
}

TEST(ProxyNamesInUse, EveryKindOfUseButTheEmptyFallback) {
    const QList<ProxyGroup> groups = {
        ProxyGroup({.id = 1,
                    .name = "G",
                    .type = GroupType::Selector,
                    .proxies = QStringList{"member"},
                    .defaultSelected = "picked",
                    .emptyFallback = "fallback"}),
    };
    const ProfileOverrides overrides({.dns = Dns({.nameserver = {"https://n#dns"}}),
                                      .dnsOverrideKeys = {DnsOverrideKey::nameserver},
                                      .ntp = Ntp({.dialerProxy = "ntp"}),
                                      .ntpOverrideKeys = {NtpOverrideKey::dialerProxy}});
    // The order differs from that of the arguments below, so the expected list shows that the
    // result follows the candidates and not the places where they are used.
    const OrderedSet<QString> candidates{"unused", "ntp", "fallback", "dns", "dialer", "target", "picked", "member"};
    EXPECT_EQ(names(proxyNamesInUse(candidates, {"dialer"}, groups, overrides, {"target"})),
              (QStringList{"ntp", "dns", "dialer", "target", "picked", "member"}));
    // The group still uses "member" and "picked", but names that are not candidates are not
    // reported. The sole candidate serves only as an empty fallback, which does not count as a
    // use.
    EXPECT_TRUE(proxyNamesInUse({"fallback"}, {}, groups, ProfileOverrides(), {}).isEmpty());
}
