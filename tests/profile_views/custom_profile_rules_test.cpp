// The custom profile editor's decisions as case tables: when a new
// profile still counts as untouched (leaving deletes it), and the
// overview's counts and section states.
#include "veltrin/views/profiles/custom_profile_rules.h"

#include <gtest/gtest.h>

namespace veltrin::views {
namespace {

// Calls the custom profile rules directly, with no window, store or core. Small builders make the
// profiles, overrides and groups, which the first test feeds through a table of cases and the
// second through single checks. Throughout, an absent optional stands for data that is not known,
// which the rules treat differently from an empty list.
const QString kFirst = QStringLiteral("Unnamed");

Profile newCustom(const QString &label = kFirst, ProfileOverrides overrides = {}) {
    return Profile::custom(label).copyWith({.id = 5, .overrides = std::move(overrides)});
}

// Only the override key is set and no DNS value is given; the key alone must count as a change.
ProfileOverrides dnsOverride() {
    return ProfileOverrides({.dnsOverrideKeys = DnsOverrideKeys({DnsOverrideKey::enable})});
}

// An empty list is turned into an absent one, so the group then names no provider list at all.
ProxyGroup group(const QString &name, QStringList use = {}) {
    return ProxyGroup({.id = 1, .name = name, .type = GroupType::Selector, .proxies = QStringList{"DIRECT"}})
        .copyWith({.use = use.isEmpty() ? std::nullopt : std::optional(use)});
}

TEST(CustomProfileRulesTest, ANewProfileIsUntouchedOnlyWithItsFirstLabelNoOverridesNoGroupsAndNoRules) {
    const QList<ProxyGroup> none;
    const QList<Rule> noRules;
    const QList<Rule> oneRule{Rule::parse(u"DOMAIN,example.com,DIRECT", 2)};
    // Absent lists are accepted only while loading: once loaded is true, an unknown list makes the
    // profile count as touched, so leaving cannot delete one whose content is unknown. A changed
    // label or override counts at any time.
    const struct {
        const char *what;
        bool loaded;
        CustomProfileLists lists;
        bool untouched;
    } cases[] = {
        {"as made, lists empty", true, {newCustom(), none, noRules}, true},
        {"before its lists loaded", false, {newCustom(), std::nullopt, std::nullopt}, true},
        // A rename or an override from the bar may come before the data.
        {"renamed before its lists loaded", false, {newCustom("Work"), std::nullopt, std::nullopt}, false},
        {"an override before its lists loaded",
         false,
         {newCustom(kFirst, dnsOverride()), std::nullopt, std::nullopt},
         false},
        {"renamed", true, {newCustom("Work"), none, noRules}, false},
        {"only a DNS override", true, {newCustom(kFirst, dnsOverride()), none, noRules}, false},
        {"one group", true, {newCustom(), QList<ProxyGroup>{group("Proxy")}, noRules}, false},
        {"one rule", true, {newCustom(), none, oneRule}, false},
        {"groups not known", true, {newCustom(), std::nullopt, noRules}, false},
        {"rules not known", true, {newCustom(), none, std::nullopt}, false},
        {"deleted elsewhere", true, {std::nullopt, none, noRules}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(customProfileUntouched(c.loaded, c.lists, kFirst), c.untouched) << c.what;
}

TEST(CustomProfileRulesTest, TheOverviewCountsItsPartsAndTheirProblems) {
    // With problems the line reads problems / total and is flagged; without them it is the plain
    // total. An unknown total leaves its place empty, giving "1 / ".
    EXPECT_EQ(countLine(15, 2), (CountLine{"2 / 15", true}));
    EXPECT_EQ(countLine(15, 0), (CountLine{"15", false}));
    EXPECT_EQ(countLine(std::nullopt, 0), (CountLine{"", false}));
    EXPECT_EQ(countLine(std::nullopt, 1), (CountLine{"1 / ", true}));

    // Two proxy providers (one twice) and one rule set; the application
    // has only "Sub" and no rule provider.
    const QList<ProxyGroup> groups{group("A", {"Sub", "Gone"}), group("B", {"Sub"})};
    // The DOMAIN rule names no rule set and so adds nothing to the references.
    const QList<Rule> rules{Rule::parse(u"RULE-SET,ads,REJECT", 1), Rule::parse(u"DOMAIN,a.com,DIRECT", 2)};
    const CustomProfileData data({.proxyGroups = groups, .proxyProviders = OrderedSet<QString>{"Sub"}});
    const ProviderReferences references = providerReferences(groups, rules, data);
    // "Sub" counts once although both groups use it, so the three are "Sub", "Gone" and "ads".
    // Only "Sub" is known, which leaves two missing.
    EXPECT_EQ(references.count, 3);
    EXPECT_EQ(references.missing, 2);
    // Without the application's data nothing can be called missing.
    EXPECT_EQ(providerReferences(groups, rules, std::nullopt).missing, 0);

    // "More": a dialer link on a proxy a group names, and NTP on.
    const ProxyGroup naming({.id = 1, .name = "G", .type = GroupType::Selector, .proxies = QStringList{"Tokyo"}});
    const CustomProfileData dialing({.proxyGroups = {naming},
                                     .proxies = OrderedSet<QString>{"Tokyo", "Idle"},
                                     .dialers = OrderedMap<QString>({{"Tokyo", "G"}, {"Idle", "G"}})});
    // Both proxies have a dialer, but no group names "Idle", so only the link on "Tokyo" counts.
    EXPECT_EQ(usedDialerCount(dialing), 1);
    EXPECT_EQ(usedDialerCount(std::nullopt), 0);
    const ProfileOverrides ntpOn =
        ProfileOverrides({.ntp = Ntp({.enable = true}), .ntpOverrideKeys = NtpOverrideKeys({NtpOverrideKey::enable})});
    EXPECT_EQ(moreSectionsInEffect(ProfileOverrides(), 0), 0);
    // One for the NTP override and one for the dialer link.
    EXPECT_EQ(moreSectionsInEffect(ntpOn, 1), 2);
}

} // namespace
} // namespace veltrin::views
