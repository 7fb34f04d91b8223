/*
 * Pure decisions over values handed in by the page model: whether a new profile is still
 * untouched, and the counts for the overview rows. Absent optionals mean "not loaded yet", and
 * each function picks its own answer for that case.
 */
#include "veltrin/views/profiles/custom_profile_rules.h"

#include <QSet>

namespace veltrin::views {

bool customProfileUntouched(bool dataLoaded, const CustomProfileLists &lists,
                            const std::optional<QString> &firstLabel) {
    if (!lists.profile)
        return false;
    // Compared as optionals: when no first label was known, a stored profile never matches and so
    // is not untouched.
    if (std::optional<QString>(lists.profile->label()) != firstLabel)
        return false;
    if (!(lists.profile->overrides() == ProfileOverrides()))
        return false;
    // With the lists still loading, the label and the overrides decide alone, so a new profile
    // left at once is still deleted.
    if (!dataLoaded)
        return true;
    if (!lists.groups || !lists.groups->isEmpty())
        return false;
    return lists.rules && lists.rules->isEmpty();
}

CountLine countLine(std::optional<qsizetype> count, qsizetype issues) {
    const QString counted = count ? QString::number(*count) : QString();
    // With 3 issues and a count not known yet the text is "3 / " and the error still shows.
    if (issues != 0)
        return {QString::number(issues) + QStringLiteral(" / ") + counted, true};
    return {counted, false};
}

qsizetype usedDialerCount(const std::optional<CustomProfileData> &data) {
    if (!data)
        return 0;
    qsizetype used = 0;
    for (const auto &[proxy, target] : data->dialers())
        if (data->isNamedProxy(proxy))
            ++used;
    return used;
}

// Two sets, so a proxy provider and a rule set of the same name count separately: groups using a,
// b and b again plus a rule set a give 2 + 1 = 3.
ProviderReferences providerReferences(const QList<ProxyGroup> &groups, const QList<Rule> &rules,
                                      const std::optional<CustomProfileData> &data) {
    QSet<QString> proxyProviders;
    for (const ProxyGroup &group : groups)
        for (const QString &name : group.use().value_or(QStringList()))
            proxyProviders.insert(name);
    QSet<QString> ruleSets;
    for (const Rule &rule : rules)
        if (rule.ruleAction() == RuleAction::RULE_SET && rule.ruleProvider() && !rule.ruleProvider()->isEmpty())
            ruleSets.insert(*rule.ruleProvider());
    ProviderReferences references{.count = proxyProviders.size() + ruleSets.size()};
    // Until the data is known nothing is reported as missing.
    if (!data)
        return references;
    for (const QString &name : proxyProviders)
        if (!data->proxyProviders().contains(name))
            ++references.missing;
    for (const QString &name : ruleSets)
        if (!data->ruleProviders().contains(name))
            ++references.missing;
    return references;
}

int moreSectionsInEffect(const ProfileOverrides &overrides, qsizetype dialerCount) {
    // Each section adds at most 1, so five dialer links count as one and the result lies between 0
    // and 4.
    return int(dialerCount > 0) + int(overrides.customNtpEnabled()) + int(overrides.customSnifferEnabled()) +
           int(!overrides.tunOverrideKeys().isEmpty());
}

} // namespace veltrin::views
