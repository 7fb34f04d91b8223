/*
 * Exercises the checks that find problems in a custom profile and the texts those problems are
 * shown with. The helpers build groups, proxies and rules, data() combines them into a
 * CustomProfileData, and the checks return CustomIssue values, each of one kind. Single checks
 * look at one proxy, group, rule or dialer; customProfileIssues covers a whole profile and
 * collects the issues by section and id. Two rules recur: a proxy can be a target only when a
 * group lists it, and a record must not clash with its own stored copy. coreProxyDefinitions turns
 * the same data into definitions for the core.
 */
#include "tests/support/log_capture.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/profiles/custom_checks.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Loaded on the first call and kept by a static pointer, so the returned reference stays valid
// across tests.
const AppLocalizations &english() {
    static const std::shared_ptr<const AppLocalizations> l10n = AppLocalizations::load(l10n::AppLocale("en"));
    return *l10n;
}

// DIRECT is the default member because a group without a source is an issue of its own; pass
// std::nullopt or an empty list to get that issue.
ProxyGroup group(qint64 id, const QString &name, std::optional<QStringList> proxies = QStringList{"DIRECT"}) {
    return ProxyGroup({.id = id, .name = name, .type = GroupType::Selector, .proxies = proxies});
}

CustomProxy proxy(qint64 id, const QString &name) {
    return CustomProxy::fromDefinition(
        Json{{"name", name.toStdString()}, {"type", "ss"}, {"server", "s.example"}, {"port", 443}}, id);
}

// Data as the state builds it: the targets from the groups.
CustomProfileData data(const QList<ProxyGroup> &groups, const QStringList &proxies = {},
                       const OrderedMap<QString> &dialers = {}, const QStringList &proxyProviders = {},
                       const QStringList &ruleProviders = {}) {
    // The rule targets are derived from the same groups, so the two cannot disagree in a test. The
    // proxies given here merely exist; to be a rule target, a proxy has to be listed by a group
    // too.
    return CustomProfileData({.proxyGroups = groups,
                              .proxyProviders = OrderedSet<QString>(proxyProviders),
                              .ruleProviders = OrderedSet<QString>(ruleProviders),
                              .ruleTargets = CustomProfileData::ruleTargetsOf(groups),
                              .proxies = OrderedSet<QString>(proxies),
                              .dialers = dialers});
}

// The default target DIRECT passes the target check, so a test that leaves it out sees only the
// issue of the content.
Rule rule(RuleAction action, std::optional<QString> content, std::optional<QString> target = QString("DIRECT")) {
    return Rule({.id = 7, .ruleAction = action, .content = content, .ruleTarget = target});
}

QString text(const std::optional<CustomIssue> &issue) { return issue ? issue->message(english()) : QString(); }

} // namespace

// Each kind from the smallest profile that produces it, with its exact text
// form and message.
TEST(CustomIssues, EachKindArisesWithItsText) {
    // HK is listed by G, JP by no group. That difference makes JP fail below both as a rule target
    // and as an empty fallback.
    const CustomProfileData plain = data({group(1, "G", QStringList{"HK"})}, {"HK", "JP"});
    // form is the expected toString(), message the expected English text; both stay empty for the
    // invalid filter, which is checked separately.
    struct Case {
        const char *kind;
        QList<CustomIssue> issues;
        const char *form;
        const char *message;
    };
    // Each input is built to give one issue. In the duplicate name case, for instance, the list
    // holds the checked proxy itself (id 1) and another HK (id 2), and only the second counts. In
    // the dialer loop case HK dials G, and G lists HK.
    const QList<Case> cases = {
        {"empty name", customProxyIssues(proxy(1, ""), {}, {}), "CustomIssue.emptyName()", "The name is empty"},
        {"reserved proxy name", customProxyIssues(proxy(1, "GLOBAL"), {}, {}), "CustomIssue.reservedName(name: GLOBAL)",
         "GLOBAL is a built-in policy name and cannot be used here"},
        {"duplicate proxy name", customProxyIssues(proxy(1, "HK"), {proxy(1, "HK"), proxy(2, "HK")}, {}),
         "CustomIssue.duplicateName(name: HK)", "The name HK is already used by another proxy or proxy group"},
        {"core rejected", customProxyIssues(proxy(1, "HK"), {}, {}, QString("missing cipher")),
         "CustomIssue.coreRejected(message: missing cipher)", "The core cannot parse this proxy: missing cipher"},
        {"missing proxies", proxyGroupIssues(group(1, "G", QStringList{"HK", "US", "DIRECT", "EU"}), plain),
         "CustomIssue.missingProxies(names: [US, EU])", "These proxies or policies do not exist: US, EU"},
        {"missing providers",
         proxyGroupIssues(group(1, "G", QStringList{"HK"}).copyWith({.use = QStringList{"subA", "subB"}}),
                          data({group(1, "G")}, {"HK"}, {}, {"subA"})),
         "CustomIssue.missingProviders(names: [subB])", "These proxy providers do not exist: subB"},
        {"no proxy source", proxyGroupIssues(group(1, "G", std::nullopt), plain), "CustomIssue.noProxySource()",
         "No proxies or proxy providers are selected, so the core rejects this group"},
        {"group loop",
         proxyGroupIssues(
             group(1, "A", QStringList{"B"}),
             data({group(1, "A", QStringList{"B"}), group(2, "B", QStringList{"C"}), group(3, "C", QStringList{"A"})})),
         "CustomIssue.groupLoop(names: [A, B, C, A])", "Proxy groups reference each other in a loop: A › B › C › A"},
        {"empty fallback", proxyGroupIssues(group(1, "G", QStringList{"HK"}).copyWith({.emptyFallback = "JP"}), plain),
         "CustomIssue.invalidEmptyFallback(name: JP)",
         "The empty fallback must be a proxy, but JP does not exist or is a proxy group"},
        {"invalid filter", {*groupFilterIssue("Filter", "(HK")}, "", ""},
        {"payload",
         {*ruleIssue(rule(RuleAction::NETWORK, "icmp"), plain)},
         "CustomIssue.invalidPayload(error: RulePayloadError.network)",
         "Only tcp or udp is supported"},
        {"rule set",
         {*ruleIssue(Rule({.id = 1, .ruleAction = RuleAction::RULE_SET, .ruleProvider = "cn"}), plain)},
         "CustomIssue.missingRuleSet(name: cn)",
         "cn is an invalid rule set"},
        {"sub-rule",
         {*ruleIssue(Rule({.id = 1, .ruleAction = RuleAction::SUB_RULE, .content = "(NETWORK,tcp)", .subRule = "sub"}),
                     plain)},
         "CustomIssue.missingSubRule(name: sub)",
         "sub is an invalid SUB_RULE"},
        {"target",
         {*ruleIssue(rule(RuleAction::DOMAIN, "x.com", "JP"), plain)},
         "CustomIssue.missingTarget(name: JP)",
         "JP is an invalid policy"},
        {"dialer",
         {*dialerIssue(plain, "HK", "Nowhere")},
         "CustomIssue.missingDialer(name: Nowhere)",
         "The dialer proxy Nowhere does not exist"},
        {"dialer loop",
         {*dialerIssue(plain, "HK", "G")},
         "CustomIssue.dialerLoop(proxy: HK, target: G)",
         "HK dials through G, which leads back to HK, so the dial loops"},
    };
    for (const Case &c : cases) {
        // Stops the test unless there is exactly one issue, since first() below needs one, and
        // prints the issues found.
        ASSERT_EQ(c.issues.size(), 1) << c.kind << ": " << valueText(c.issues).toStdString();
        // The reason inside this issue has no fixed wording here, so the test only requires that
        // there is one and that both texts embed it.
        if (QByteArray(c.kind) == "invalid filter") {
            const auto *filter = c.issues.first().as<InvalidFilterIssue>();
            ASSERT_NE(filter, nullptr);
            EXPECT_EQ(filter->name, QString("Filter"));
            EXPECT_FALSE(filter->message.isEmpty());
            EXPECT_EQ(c.issues.first().message(english()), QString("Filter is not a valid regex: ") + filter->message);
            EXPECT_EQ(c.issues.first().toString(),
                      QString("CustomIssue.invalidFilter(name: Filter, message: ") + filter->message + ")");
            continue;
        }
        EXPECT_EQ(c.issues.first().toString(), QString(c.form)) << c.kind;
        EXPECT_EQ(c.issues.first().message(english()), QString::fromUtf8(c.message)) << c.kind;
    }
}

TEST(CustomIssues, PayloadMessagesFollowTheError) {
    const CustomProfileData empty = data({});
    EXPECT_EQ(text(ruleIssue(rule(RuleAction::DST_PORT, "80-x"), empty)),
              QString("Enter numbers or ranges such as 80 or 8000-9000, separated by /"));
    EXPECT_EQ(text(ruleIssue(rule(RuleAction::DSCP, "64"), empty)), QString("A DSCP mark cannot exceed 63"));
}

// Order is part of the value, and so is the kind: a missing target and a missing dialer with the
// same name are different issues. Kinds without fields differ by kind alone.
TEST(CustomIssues, ValuesCompareByKindAndFields) {
    EXPECT_EQ(CustomIssue(MissingProxiesIssue{{"a", "b"}}), CustomIssue(MissingProxiesIssue{{"a", "b"}}));
    EXPECT_NE(CustomIssue(MissingProxiesIssue{{"a", "b"}}), CustomIssue(MissingProxiesIssue{{"b", "a"}}));
    EXPECT_NE(CustomIssue(MissingTargetIssue{"a"}), CustomIssue(MissingDialerIssue{"a"}));
    EXPECT_NE(CustomIssue(EmptyNameIssue{}), CustomIssue(NoProxySourceIssue{}));
    EXPECT_EQ(qHash(CustomIssue(DialerLoopIssue{"p", "g"})), qHash(CustomIssue(DialerLoopIssue{"p", "g"})));
}

// The bullets appear only from two issues on; a single issue gives its plain message, and no issue
// gives an empty text.
TEST(CustomIssues, SeveralIssuesFormOneBulletedText) {
    EXPECT_EQ(issuesText({EmptyNameIssue{}}, english()), QString("The name is empty"));
    EXPECT_EQ(issuesText({EmptyNameIssue{}, NoProxySourceIssue{}}, english()),
              QString::fromUtf8("• The name is empty\n• No proxies or proxy providers are selected, so the core "
                                "rejects this group"));
    EXPECT_EQ(issuesText({}, english()), QString());
}

TEST(CustomIssues, OnlySomeKindsBlockAGroup) {
    // Holds one issue of each of the sixteen kinds, so a kind moving in or out of the blockers
    // changes the result below.
    const QList<CustomIssue> all = {
        EmptyNameIssue{},
        ReservedNameIssue{"DIRECT"},
        DuplicateNameIssue{"a"},
        CoreRejectedIssue{"x"},
        MissingProxiesIssue{{"a"}},
        MissingProvidersIssue{{"p"}},
        NoProxySourceIssue{},
        GroupLoopIssue{{"a", "a"}},
        InvalidEmptyFallbackIssue{"f"},
        InvalidFilterIssue{"F", "e"},
        InvalidPayloadIssue{RulePayloadError::network},
        MissingRuleSetIssue{"r"},
        MissingSubRuleIssue{"s"},
        MissingTargetIssue{"t"},
        MissingDialerIssue{"d"},
        DialerLoopIssue{"p", "g"},
    };
    // Eight of the sixteen block saving a group, and they keep their input order. References to
    // missing proxies and providers do not block; nor does a rejection by the core, which does
    // block the saving of a proxy.
    EXPECT_EQ(groupSaveBlockers(all),
              (QList<CustomIssue>{EmptyNameIssue{}, ReservedNameIssue{"DIRECT"}, DuplicateNameIssue{"a"},
                                  NoProxySourceIssue{}, GroupLoopIssue{{"a", "a"}}, InvalidEmptyFallbackIssue{"f"},
                                  InvalidFilterIssue{"F", "e"}, DialerLoopIssue{"p", "g"}}));
    EXPECT_TRUE(groupSaveBlockers({MissingProxiesIssue{{"a"}}, MissingProvidersIssue{{"p"}}}).isEmpty());
    EXPECT_TRUE(customProxySaveBlocked({CoreRejectedIssue{"x"}}));
    EXPECT_FALSE(customProxySaveBlocked({}));
}

// ------------------------------------------------------------ the checks

TEST(CustomProxyCheck, NameIssuesComeOneAtATimeThenTheCore) {
    const OrderedSet<QString> groupNames{"Auto"};
    const QList<CustomProxy> all = {proxy(1, "HK"), proxy(2, "JP")};
    // The list already holds this proxy under id 1. A record is not compared with its own id, so
    // checking it unchanged gives no duplicate.
    EXPECT_EQ(customProxyIssues(proxy(1, "HK"), all, groupNames), QList<CustomIssue>{});
    EXPECT_EQ(customProxyIssues(proxy(3, "Auto"), all, groupNames), QList<CustomIssue>{DuplicateNameIssue{"Auto"}});
    // Only one issue about the name is given at a time, but the message of the core is added after
    // it.
    EXPECT_EQ(customProxyIssues(proxy(3, "DIRECT"), all, groupNames, QString("bad")),
              (QList<CustomIssue>{ReservedNameIssue{"DIRECT"}, CoreRejectedIssue{"bad"}}));
    for (const char *reserved : {"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE", "GLOBAL"})
        EXPECT_EQ(customProxyIssues(proxy(3, reserved), {}, {}), QList<CustomIssue>{ReservedNameIssue{reserved}});
}

TEST(GroupCheck, GlobalIsAGroupNameButNoProxyName) {
    const CustomProfileData d = data({group(1, "GLOBAL")});
    // Id 1 is the stored group itself, so this is neither reserved nor a duplicate; the same name
    // under id 2 is a duplicate below.
    EXPECT_TRUE(proxyGroupIssues(group(1, "GLOBAL"), d).isEmpty());
    EXPECT_EQ(proxyGroupIssues(group(1, "REJECT"), d), QList<CustomIssue>{ReservedNameIssue{"REJECT"}});
    EXPECT_EQ(proxyGroupIssues(group(2, "GLOBAL"), d), QList<CustomIssue>{DuplicateNameIssue{"GLOBAL"}});
    EXPECT_EQ(proxyGroupIssues(group(2, "HK"), data({group(1, "G")}, {"HK"})),
              QList<CustomIssue>{DuplicateNameIssue{"HK"}});
}

TEST(GroupCheck, IssuesComeInTheirOrder) {
    // The stored groups loop from A to B and back, and HK dials through A. The stored A does not
    // list HK, so the dialer loop arises only with the members of the edited group.
    const CustomProfileData d =
        data({group(1, "A", QStringList{"B"}), group(2, "B", QStringList{"A"})}, {"HK"}, {{"HK", "A"}});
    // Several parts are wrong at once: X and gone do not exist, B leads back to the group, HK
    // dials through it, and the fallback B is a group rather than a proxy.
    const ProxyGroup edited = ProxyGroup({.id = 1,
                                          .name = "",
                                          .type = GroupType::Fallback,
                                          .proxies = QStringList{"B", "HK", "X"},
                                          .use = QStringList{"gone"},
                                          .emptyFallback = "B"});
    // The edited group stands in for the stored one: the loops run through it.
    const QList<CustomIssue> issues = proxyGroupIssues(edited.copyWith({.name = "A"}), d);
    EXPECT_EQ(issues, (QList<CustomIssue>{MissingProxiesIssue{{"X"}}, MissingProvidersIssue{{"gone"}},
                                          GroupLoopIssue{{"A", "B", "A"}}, DialerLoopIssue{"HK", "A"},
                                          InvalidEmptyFallbackIssue{"B"}}));
    EXPECT_EQ(proxyGroupIssues(edited, d).first(), CustomIssue(EmptyNameIssue{}));
}

TEST(GroupCheck, ProxySourcesIncludeEverythingAndSharedProviders) {
    const ProxyGroup all = group(1, "All", std::nullopt).copyWith({.includeAllProxies = true});
    const ProxyGroup providers = group(2, "P", QStringList{}).copyWith({.includeAllProviders = true});
    const ProxyGroup user = group(3, "U", QStringList{}).copyWith({.use = QStringList{"sub"}});
    EXPECT_TRUE(proxyGroupIssues(all, data({all})).isEmpty());
    // includeAllProviders takes in the providers that groups use. sub exists, but no group uses
    // it, so there is nothing to include; once the group U uses it, the check passes.
    EXPECT_EQ(proxyGroupIssues(providers, data({providers}, {}, {}, {"sub"})),
              QList<CustomIssue>{NoProxySourceIssue{}});
    EXPECT_TRUE(proxyGroupIssues(providers, data({providers, user}, {}, {}, {"sub"})).isEmpty());
    // Another group's provider that does not exist gives nothing to include.
    EXPECT_EQ(proxyGroupIssues(providers, data({providers, user}, {}, {}, {})),
              QList<CustomIssue>{NoProxySourceIssue{}});
}

TEST(GroupCheck, EmptyFallbackMustBeABuiltInOrAListedProxy) {
    // HK is listed by G, JP exists but is listed nowhere, and H is a group: one name for each
    // outcome below.
    const CustomProfileData d = data({group(1, "G", QStringList{"HK"}), group(2, "H")}, {"HK", "JP"});
    const auto fallback = [&](const QString &name) {
        return proxyGroupIssues(group(1, "G", QStringList{"HK"}).copyWith({.emptyFallback = name}), d);
    };
    EXPECT_TRUE(fallback("REJECT").isEmpty());
    EXPECT_TRUE(fallback("HK").isEmpty());
    // An empty name means no fallback and is accepted.
    EXPECT_TRUE(fallback("").isEmpty());
    EXPECT_EQ(fallback("JP"), QList<CustomIssue>{InvalidEmptyFallbackIssue{"JP"}}); // no group lists JP
    EXPECT_EQ(fallback("H"), QList<CustomIssue>{InvalidEmptyFallbackIssue{"H"}});   // a group
}

TEST(GroupCheck, FilterPatterns) {
    EXPECT_EQ(groupFilterIssue("Filter", "(?i)hk|香港"), std::nullopt);
    EXPECT_EQ(groupFilterIssue("Filter", ""), std::nullopt);
    EXPECT_TRUE(groupFilterIssue("Exclude filter", "[a-")->is<InvalidFilterIssue>());
}

TEST(RuleCheck, FirstIssueWins) {
    // Lonely exists but no group lists it, and A,B is a group whose name holds the separator of
    // the rule text, so neither can be a target.
    const CustomProfileData d =
        data({group(1, "G", QStringList{"HK"}), group(2, "A,B")}, {"HK", "Lonely"}, {}, {}, {"cn"});
    struct Case {
        Rule rule;
        std::optional<CustomIssue> expected;
    };
    // The target is checked last. So NETWORK with icmp and the target Nope reports the payload,
    // and the AND rule reports gfw, the first of its unknown rule sets, without naming ads or
    // Nope. A missing name is reported as an empty one.
    const QList<Case> cases = {
        {rule(RuleAction::DOMAIN, "x.com", "HK"), std::nullopt},
        {rule(RuleAction::MATCH, std::nullopt, "GLOBAL"), std::nullopt},
        {rule(RuleAction::MATCH, std::nullopt, "G"), std::nullopt},
        {rule(RuleAction::DOMAIN, "x.com", "Lonely"), MissingTargetIssue{"Lonely"}}, // no group lists it
        {rule(RuleAction::DOMAIN, "x.com", "A,B"), MissingTargetIssue{"A,B"}},       // even as a group name
        {rule(RuleAction::DOMAIN, "x.com", std::nullopt), MissingTargetIssue{""}},
        {Rule({.id = 1, .ruleAction = RuleAction::RULE_SET, .ruleTarget = "G", .ruleProvider = "cn"}), std::nullopt},
        {Rule({.id = 1, .ruleAction = RuleAction::RULE_SET, .ruleTarget = "G"}), MissingRuleSetIssue{""}},
        {rule(RuleAction::AND, "((RULE-SET,cn),(RULE-SET,gfw),(RULE-SET,ads))", "Nope"), MissingRuleSetIssue{"gfw"}},
        {rule(RuleAction::NETWORK, "icmp", "Nope"), InvalidPayloadIssue{RulePayloadError::network}},
        {Rule({.id = 1, .ruleAction = RuleAction::SUB_RULE, .content = "(RULE-SET,cn)"}), MissingSubRuleIssue{""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ruleIssue(c.rule, d), c.expected) << c.rule.rawValue().toStdString();
}

TEST(DialerCheck, LoopsFollowGroupsAndLinksOfListedProxiesOnly) {
    // Relay lists B and Chain lists A, while Everything and Filtered include all proxies without
    // naming any; Filtered also has a filter.
    const QList<ProxyGroup> groups = {
        group(1, "Relay", QStringList{"B"}),
        group(2, "Chain", QStringList{"A", "Relay"}),
        group(3, "Everything", std::nullopt).copyWith({.includeAllProxies = true}),
        group(4, "Filtered", std::nullopt).copyWith({.filter = "x", .includeAllProxies = true}),
    };
    // A -> Relay -> B -> Chain -> A: both links loop; Everything leads to
    // every linked proxy, so a link to it loops too; Filtered does not.
    const CustomProfileData d =
        data(groups, {"A", "B", "C", "Unlisted"}, {{"A", "Relay"}, {"B", "Chain"}, {"Unlisted", "Unlisted"}});
    // Without a third argument the stored link is checked. A dials Relay, Relay lists B, B dials
    // Chain, and Chain lists A, which closes the loop.
    EXPECT_EQ(dialerIssue(d, "A"), CustomIssue(DialerLoopIssue{"A", "Relay"}));
    EXPECT_EQ(dialerIssue(d, "B"), CustomIssue(DialerLoopIssue{"B", "Chain"}));
    // Unlisted dials itself, but no group lists it, so its link is not reported.
    EXPECT_EQ(dialerIssue(d, "Unlisted"), std::nullopt);
    EXPECT_EQ(dialerIssue(d, "C"), std::nullopt);
    // The third argument takes the place of the stored link, here Chain, which would loop.
    EXPECT_EQ(dialerIssue(d, "B", "DIRECT"), std::nullopt);
    EXPECT_EQ(dialerIssue(d, "B", "Filtered"), std::nullopt);
    EXPECT_EQ(dialerIssue(d, "A", "GLOBAL"), std::nullopt);
    // Unlisted exists in the data, but a dialer target has to be listed by a group, so it counts
    // as missing.
    EXPECT_EQ(dialerIssue(d, "A", "Unlisted"), CustomIssue(MissingDialerIssue{"Unlisted"}));
    // Relay is in Chain's loop too, so Everything's link from A loops.
    const CustomProfileData viaAll = data(groups, {"A", "B"}, {{"A", "Everything"}});
    // Everything takes in each proxy, so it leads back to A itself.
    EXPECT_EQ(dialerIssue(viaAll, "A"), CustomIssue(DialerLoopIssue{"A", "Everything"}));

    // Each group on a loop carries the loops it lies on, in link order.
    EXPECT_EQ(proxyGroupIssues(groups[0], d),
              (QList<CustomIssue>{DialerLoopIssue{"A", "Relay"}, DialerLoopIssue{"B", "Chain"}}));
    EXPECT_EQ(proxyGroupIssues(groups[3], d), QList<CustomIssue>{});
}

TEST(CustomProfileData, NamedProxiesAndRuleTargets) {
    const CustomProfileData d = data(
        {group(1, "G", QStringList{"B", "DIRECT", "A"}), group(2, "H", QStringList{"A", "C"})}, {"A", "B", "C", "D"});
    // Names come in the order the groups first mention them: B and A from G, then C from H, where
    // A is a repeat. DIRECT is no proxy and D is listed nowhere.
    EXPECT_EQ(d.namedProxies().values(), (QStringList{"B", "A", "C"}));
    // GLOBAL passes here although ruleTargetsOf does not return it, as the last check shows, so
    // that set alone does not answer the question.
    EXPECT_TRUE(d.isRuleTarget("GLOBAL"));
    EXPECT_TRUE(d.isRuleTarget("REJECT-DROP"));
    EXPECT_TRUE(d.isRuleTarget("H"));
    EXPECT_TRUE(d.isRuleTarget("C"));
    EXPECT_FALSE(d.isRuleTarget("D"));
    // Copies share what was computed; equal records compare equal.
    const CustomProfileData copy = d;
    // The addresses are compared: the copy returns the very same set instead of computing its own.
    EXPECT_EQ(&copy.namedProxies(), &d.namedProxies());
    EXPECT_EQ(copy, data(d.proxyGroups(), {"A", "B", "C", "D"}));
    EXPECT_TRUE(d.toString().startsWith("CustomProfileData(proxyGroups: [ProxyGroup("));
    EXPECT_EQ(CustomProfileData::ruleTargetsOf({group(1, "G")}).values(),
              (QStringList{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE", "G"}));
}

TEST(ProxyDialer, RecordForm) {
    const ProxyDialer link({.profileId = 1, .proxyId = 2, .target = "Relay"});
    EXPECT_EQ(link.toString(), QString("ProxyDialer(profileId: 1, proxyId: 2, target: Relay)"));
    EXPECT_EQ(link, ProxyDialer({.profileId = 1, .proxyId = 2, .target = "Relay"}));
    EXPECT_NE(link, link.copyWith({.target = "Other"}));
}

TEST(CustomProfileIssues, WholeProfileBySection) {
    // Relay leads into a loop, Fine lists a proxy whose dialer is missing, and Empty has no
    // source. The second is a problem of the proxy and not of the group, so Fine gets no entry.
    const QList<ProxyGroup> groups = {group(1, "Relay", QStringList{"A"}), group(2, "Fine", QStringList{"B"}),
                                      group(3, "Empty", QStringList{})};
    const QList<CustomProxy> proxies = {proxy(11, "A"), proxy(12, "B"), proxy(13, "Lonely")};
    // Lonely also dials Relay, but as no group lists it, its link gives no issue.
    const CustomProfileData d =
        data(groups, {"A", "B", "Lonely"}, {{"A", "Relay"}, {"B", "Gone"}, {"Lonely", "Relay"}});
    const QList<Rule> rules = {
        Rule({.id = 21, .ruleAction = RuleAction::DOMAIN, .content = "a.com", .ruleTarget = "Fine"}),
        Rule({.id = 22, .ruleAction = RuleAction::DOMAIN, .content = "b.com", .ruleTarget = "Lonely"}),
    };
    const ProfileOverrides overrides({.dns = Dns({.nameserver = {"https://n#A", "https://m#Lonely", "ts://Nobody"}}),
                                      .dnsOverrideKeys = {DnsOverrideKey::nameserver},
                                      .ntp = Ntp({.enable = true, .dialerProxy = "Lonely"}),
                                      .ntpOverrideKeys = {NtpOverrideKey::enable, NtpOverrideKey::dialerProxy}});
    const CustomProfileIssues issues = customProfileIssues(d, rules, proxies, overrides);
    // A dials Relay and Relay lists A, so the one loop appears twice: here at the group and below
    // at the dialer, under the ids 1 and 11.
    EXPECT_EQ(issues.proxyGroups(), (IssuesById{{1, {DialerLoopIssue{"A", "Relay"}}}, {3, {NoProxySourceIssue{}}}}));
    EXPECT_EQ(issues.rules(), (IssuesById{{22, {MissingTargetIssue{"Lonely"}}}}));
    EXPECT_EQ(issues.dialers(),
              (IssuesById{{11, {DialerLoopIssue{"A", "Relay"}}}, {12, {MissingDialerIssue{"Gone"}}}}));
    EXPECT_EQ(issues.dns(), (QList<CustomIssue>{MissingProxiesIssue{{"Lonely", "Nobody"}}}));
    EXPECT_EQ(issues.ntp(), QList<CustomIssue>{MissingDialerIssue{"Lonely"}});
    // Two groups, one rule, two dialers, one issue for DNS and one for NTP make 7. The DNS issue
    // names two proxies and still counts once.
    EXPECT_EQ(issues.count(), 7);
    EXPECT_EQ(issues.summary(english()), QString("7 items have problems, and applying this profile may fail"));
    EXPECT_TRUE(issues.toString().startsWith("CustomProfileIssues(proxyGroups: {1: [CustomIssue.dialerLoop("));

    // Sections that are off are not checked.
    const ProfileOverrides off =
        overrides.copyWith({.dnsOverrideKeys = DnsOverrideKeys{DnsOverrideKey::enable, DnsOverrideKey::nameserver},
                            .ntp = Ntp({.enable = false, .dialerProxy = "Lonely"})});
    // The nameservers and the dialer are unchanged, so the empty lists are due to the switches:
    // enable is now among the DNS override keys, and NTP has it set to false.
    const CustomProfileIssues quiet = customProfileIssues(d, {}, proxies, off);
    EXPECT_TRUE(quiet.dns().isEmpty());
    EXPECT_TRUE(quiet.ntp().isEmpty());

    // Not loaded yet: nothing, and no summary.
    const CustomProfileIssues none = customProfileIssues(std::nullopt, rules, proxies, overrides);
    // Without data the result equals an empty one, even though rules, proxies and overrides were
    // passed.
    EXPECT_EQ(none, CustomProfileIssues());
    EXPECT_EQ(none.summary(english()), QString());
}

TEST(CustomProfileIssues, EverySubRuleIsAnIssue) {
    const CustomProfileData d = data({group(1, "G")}, {}, {}, {}, {"cn"});
    const QList<Rule> rules = {
        Rule({.id = 1, .ruleAction = RuleAction::SUB_RULE, .content = "(NETWORK,tcp)", .subRule = "s1"}),
        Rule({.id = 2, .ruleAction = RuleAction::SUB_RULE, .content = "(RULE-SET,cn)", .subRule = "s2"}),
    };
    const CustomProfileIssues issues = customProfileIssues(d, rules, {}, ProfileOverrides());
    EXPECT_EQ(issues.rules(), (IssuesById{{1, {MissingSubRuleIssue{"s1"}}}, {2, {MissingSubRuleIssue{"s2"}}}}));
}

TEST(CoreProxies, OnlyListedProxiesWithTheirDialersAndNoLoops) {
    const QList<ProxyGroup> groups = {group(1, "Relay", QStringList{"A", "B"})};
    // Lonely comes first and is listed by no group, so it must be left out; the output then starts
    // with A.
    QList<CustomProxy> proxies = {proxy(1, "Lonely"), proxy(2, "A"), proxy(3, "B")};
    // The stored definition spells the key with capitals. It has to be found all the same, or the
    // stale dialer would reach the core.
    proxies[2] = proxies[2].withValue("Dialer-Proxy", "Stale");
    const CustomProfileData d = data(groups, {"Lonely", "A", "B"}, {{"A", "DIRECT"}, {"B", "Relay"}});
    // Has to exist before the call below to catch what it logs.
    veltrin::test::LogCapture log;
    const QList<Json> out = coreProxyDefinitions(d, proxies);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0]["name"], "A");
    EXPECT_EQ(out[0]["dialer-proxy"], "DIRECT");
    EXPECT_EQ(out[1]["name"], "B");
    // B dials Relay and Relay lists B, so the link is dropped. The stored Stale must not come back
    // in its place, in either spelling.
    EXPECT_FALSE(out[1].contains("dialer-proxy"));
    EXPECT_FALSE(out[1].contains("Dialer-Proxy"));
    EXPECT_EQ(log.lines(), QStringList{"[APP] Dropped the dialer of B: Relay leads back to it"});
}

TEST(CoreProxies, ADialerLinkReplacesTheStoredKeyInItsPlace) {
    const QList<ProxyGroup> groups = {group(1, "Relay", QStringList{"A", "B"})};
    const CustomProxy a = CustomProxy::fromDefinition(
        Json{{"name", "A"}, {"type", "ss"}, {"dialer-proxy", "Stale"}, {"server", "s.example"}, {"port", 443}}, 1);
    const CustomProxy b = CustomProxy::fromDefinition(Json{{"name", "B"}, {"type", "ss"}, {"port", 443}}, 2);
    const CustomProfileData d = data(groups, {"A", "B"}, {{"A", "DIRECT"}, {"B", "DIRECT"}});
    const QList<Json> out = coreProxyDefinitions(d, {a, b});
    ASSERT_EQ(out.size(), 2);
    // In place where the definition had it, else last: the bytes the core
    // gets (and the configuration's MD5) follow the stored order.
    EXPECT_EQ(out[0].dump(), R"({"name":"A","type":"ss","dialer-proxy":"DIRECT","server":"s.example","port":443})");
    EXPECT_EQ(out[1].dump(), R"({"name":"B","type":"ss","port":443,"dialer-proxy":"DIRECT"})");
}

// Each of the sixteen kinds from a small broken fixture, and nothing once
// the fixture is mended.
TEST(CustomIssues, EachKindGoesAwayWhenFixed) {
    const auto profile = [](const QList<ProxyGroup> &groups, const OrderedMap<QString> &dialers = {},
                            const QStringList &proxyProviders = {}, const QStringList &ruleProviders = {}) {
        return data(groups, {"HK", "JP"}, dialers, proxyProviders, ruleProviders);
    };
    const CustomProfileData base = profile({group(1, "G", QStringList{"HK"})});
    // The stored record itself, as the whole-profile check passes it.
    const auto stored = [](const CustomProfileData &d, qsizetype i) { return proxyGroupIssues(d.proxyGroups()[i], d); };
    // groupFilterIssue gives at most one issue; it is wrapped in a list to fit the common shape of
    // the cases.
    const auto filterIssues = [](const QString &pattern) {
        const auto issue = groupFilterIssue("Filter", pattern);
        return issue ? QList<CustomIssue>{*issue} : QList<CustomIssue>{};
    };
    // The checks are stored as functions and run only in the loop. isKind tests the kind alone, as
    // the exact texts are covered above.
    struct Case {
        const char *kind;
        std::function<QList<CustomIssue>()> broken;
        std::function<QList<CustomIssue>()> fixed;
        std::function<bool(const CustomIssue &)> isKind;
    };
    // Only the type of tag matters; its value is never read.
    const auto kind = [](auto tag) {
        return std::function<bool(const CustomIssue &)>(
            [](const CustomIssue &issue) { return issue.is<decltype(tag)>(); });
    };
    const QList<Case> cases = {
        {"emptyName", [] { return customProxyIssues(proxy(1, ""), {}, {}); },
         [] { return customProxyIssues(proxy(1, "HK"), {}, {}); }, kind(EmptyNameIssue{})},
        {"reservedName", [] { return customProxyIssues(proxy(1, "PASS"), {}, {}); },
         [] { return customProxyIssues(proxy(1, "HK"), {}, {}); }, kind(ReservedNameIssue{})},
        {"duplicateName",
         [&] {
             return stored(profile({group(1, "G"), group(2, "G")}), 1);
         },
         [&] {
             return stored(profile({group(1, "G"), group(2, "H")}), 1);
         },
         kind(DuplicateNameIssue{})},
        {"coreRejected", [] { return customProxyIssues(proxy(1, "HK"), {}, {}, QString("no cipher")); },
         [] { return customProxyIssues(proxy(1, "HK"), {}, {}); }, kind(CoreRejectedIssue{})},
        {"missingProxies",
         [&] {
             return stored(profile({group(1, "G", QStringList{"HK", "US"})}), 0);
         },
         [&] { return stored(profile({group(1, "G", QStringList{"HK"})}), 0); }, kind(MissingProxiesIssue{})},
        {"missingProviders", [&] { return stored(profile({group(1, "G").copyWith({.use = QStringList{"sub"}})}), 0); },
         [&] { return stored(profile({group(1, "G").copyWith({.use = QStringList{"sub"}})}, {}, {"sub"}), 0); },
         kind(MissingProvidersIssue{})},
        {"noProxySource", [&] { return stored(profile({group(1, "G", std::nullopt)}), 0); },
         [&] { return stored(profile({group(1, "G", std::nullopt).copyWith({.includeAllProxies = true})}), 0); },
         kind(NoProxySourceIssue{})},
        {"groupLoop",
         [&] {
             return stored(profile({group(1, "A", QStringList{"B"}), group(2, "B", QStringList{"A"})}), 0);
         },
         [&] {
             return stored(profile({group(1, "A", QStringList{"B"}), group(2, "B", QStringList{"HK"})}), 0);
         },
         kind(GroupLoopIssue{})},
        {"invalidEmptyFallback",
         [&] { return stored(profile({group(1, "G", QStringList{"HK"}).copyWith({.emptyFallback = "JP"})}), 0); },
         [&] { return stored(profile({group(1, "G", QStringList{"HK"}).copyWith({.emptyFallback = "HK"})}), 0); },
         kind(InvalidEmptyFallbackIssue{})},
        {"invalidFilter", [&] { return filterIssues("(HK"); }, [&] { return filterIssues("(HK)"); },
         kind(InvalidFilterIssue{})},
        {"invalidPayload", [&] { return customRuleIssues(rule(RuleAction::NETWORK, "icmp"), base); },
         [&] { return customRuleIssues(rule(RuleAction::NETWORK, "udp"), base); }, kind(InvalidPayloadIssue{})},
        {"missingRuleSet",
         [&] { return customRuleIssues(rule(RuleAction::AND, "((RULE-SET,cn),(NETWORK,tcp))"), base); },
         [&] {
             // The rule is unchanged; what mends it is cn in the list of rule providers.
             return customRuleIssues(rule(RuleAction::AND, "((RULE-SET,cn),(NETWORK,tcp))"),
                                     profile(base.proxyGroups(), {}, {}, {"cn"}));
         },
         kind(MissingRuleSetIssue{})},
        {"missingSubRule",
         [&] {
             // A sub-rule is an issue in itself, so the mended case uses a rule of another kind.
             return customRuleIssues(
                 Rule({.id = 1, .ruleAction = RuleAction::SUB_RULE, .content = "(NETWORK,tcp)", .subRule = "s"}), base);
         },
         [&] { return customRuleIssues(rule(RuleAction::NETWORK, "tcp", "G"), base); }, kind(MissingSubRuleIssue{})},
        {"missingTarget", [&] { return customRuleIssues(rule(RuleAction::DOMAIN, "x.com", "JP"), base); },
         [&] { return customRuleIssues(rule(RuleAction::DOMAIN, "x.com", "HK"), base); }, kind(MissingTargetIssue{})},
        {"missingDialer", [&] { return proxyDialerIssues("HK", QString("Nowhere"), base); },
         [&] { return proxyDialerIssues("HK", QString("DIRECT"), base); }, kind(MissingDialerIssue{})},
        {"dialerLoop",
         [&] {
             // The link is given twice, as the value to check and in the stored dialers, as in a
             // profile where it is already saved.
             return proxyDialerIssues("HK", QString("G"), profile(base.proxyGroups(), {{"HK", "G"}}));
         },
         [&] {
             return proxyDialerIssues("HK", QString("DIRECT"), profile(base.proxyGroups(), {{"HK", "DIRECT"}}));
         },
         kind(DialerLoopIssue{})},
    };
    // One case for each kind; a new kind needs a case and a new number here.
    ASSERT_EQ(cases.size(), 16);
    for (const Case &c : cases) {
        const QList<CustomIssue> broken = c.broken();
        // Exactly one issue also shows that the fixture breaks nothing else.
        ASSERT_EQ(broken.size(), 1) << c.kind << ": " << valueText(broken).toStdString();
        EXPECT_TRUE(c.isKind(broken.first())) << c.kind << ": " << broken.first().toString().toStdString();
        EXPECT_EQ(c.fixed(), QList<CustomIssue>{}) << c.kind;
    }
}

// Stored groups sharing a name: both are duplicates, and each one's loop is
// walked with its own members in place of the other's. A group that leads
// into a loop it is not on reports none.
TEST(GroupCheck, StoredNamesakesAndGroupsBeforeALoop) {
    // The first A lists itself. The second leads to B, and B and C list each other.
    const CustomProfileData d = data({group(1, "A", QStringList{"A"}), group(2, "A", QStringList{"B"}),
                                      group(3, "B", QStringList{"C"}), group(4, "C", QStringList{"B"})});
    // The walk uses the checked group's own members, so A leads straight back to A, whatever the
    // second A lists.
    EXPECT_EQ(proxyGroupIssues(d.proxyGroups()[0], d),
              (QList<CustomIssue>{DuplicateNameIssue{"A"}, GroupLoopIssue{{"A", "A"}}}));
    // From here the walk goes A, B, C, B. The loop does not pass through A, so only the shared
    // name is reported.
    EXPECT_EQ(proxyGroupIssues(d.proxyGroups()[1], d), QList<CustomIssue>{DuplicateNameIssue{"A"}});
    EXPECT_EQ(proxyGroupIssues(d.proxyGroups()[2], d), (QList<CustomIssue>{GroupLoopIssue{{"B", "C", "B"}}}));
}
