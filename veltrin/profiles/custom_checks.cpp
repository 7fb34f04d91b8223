/*
 * Judges a custom profile's groups, proxies, rules, dialer links and DNS and NTP overrides against
 * what the profile contains, and builds proxy definitions with their dialers filled in.
 * customProfileIssues runs the section checks over a whole profile, while the checks for a single
 * item can also be given an edited copy that is not stored yet. Loop detection works on names, so
 * appProxiesPayload first turns its links by id into links by name. Both definition builders end
 * in listedProxyDefinitions, which leaves out any link found to loop.
 */
#include "veltrin/profiles/custom_checks.h"

#include "veltrin/common/json.h"
#include "veltrin/common/logger.h"
#include "veltrin/profiles/loop_detection.h"
#include "veltrin/profiles/references.h"

#include <QHash>
#include <QRegularExpression>
#include <functional>

namespace veltrin {

namespace {

// Tested separately for proxies; proxyGroupIssues compares a group's name with baseTargets()
// alone.
const QString kGlobal = QStringLiteral("GLOBAL");

bool hasProxySource(const ProxyGroup &group, const CustomProfileData &data) {
    // An unset flag counts as false, and an empty `use` list counts as no source.
    if (!membersOf(group).isEmpty() || (group.use() && !group.use()->isEmpty()) ||
        group.includeAllProxies().value_or(false))
        return true;
    // Including all providers counts as a source only if another group uses a provider the profile
    // has. The group's own `use` needs no look here, because a non-empty one has already returned
    // true.
    if (!group.includeAllProviders().value_or(false))
        return false;
    for (const ProxyGroup &other : data.proxyGroups()) {
        if (other.id() == group.id() || !other.use())
            continue;
        for (const QString &provider : *other.use()) {
            if (data.proxyProviders().contains(provider))
                return true;
        }
    }
    return false;
}

// What a group's loops and duplicates are, from the profile's summary when
// the group is the one stored record of its name, else from walks of its
// own with the group in place of the stored one.
struct GroupFacts {
    // The path that GroupLoopIssue reports; unset when there is no loop.
    std::optional<QStringList> loop;
    // True when a proxy or another group has the same name.
    bool duplicate = false;
    // Passed on unchanged into the group's issue list.
    QList<CustomIssue> dialerLoops;
};

GroupFacts groupFacts(const ProxyGroup &group, const CustomProfileData &data) {
    const StoredGroups &stored = storedGroupsOf(data);
    const QString &name = group.name();
    GroupFacts facts;
    // The summary is keyed by name, so it can answer only for the stored record itself and only if
    // no second group has that name. An edited copy, or either of two groups both called "Auto",
    // takes the slower walks below.
    if (stored.isStoredRecord(group) && stored.nameCounts.value(name) == 1) {
        if (stored.looping.contains(name))
            facts.loop = loopFrom(name, stored.graph);
        // A name count of one has already ruled out a second group, so only a proxy can clash.
        facts.duplicate = data.hasProxy(name);
        facts.dialerLoops = stored.dialerLoops.value(name);
        return facts;
    }
    facts.loop = proxyGroupLoop(group, data.proxyGroups());
    facts.duplicate = data.hasProxy(name);
    QList<ProxyGroup> groups;
    for (const ProxyGroup &other : data.proxyGroups()) {
        // The id decides which stored group is replaced, so renaming a group does not make it
        // clash with its own old version. With A (id 1) and B (id 2) stored, judging id 1 renamed
        // to B walks B (id 2) and B (id 1), and marks a duplicate.
        if (other.id() == group.id())
            continue;
        facts.duplicate = facts.duplicate || other.name() == name;
        groups.append(other);
    }
    // The judged version joins at the end, after its stored version was left out, so the walk sees
    // each id's current state.
    groups.append(group);
    facts.dialerLoops = dialLoops(groups, data.dialers()).byGroup.value(name);
    return facts;
}

// A definition as the core gets it: with `dialer` as "dialer-proxy" (in
// place of a stored one, else last), or without any "dialer-proxy".
Json withDialer(const Json &stored, const std::optional<QString> &dialer) {
    Json definition = stored;
    if (definition.is_object()) {
        // A stored "dialer-proxy" takes the link's target in its place (the
        // bytes, and so the applied configuration's MD5, follow the stored
        // order); other spellings of the key go.
        for (auto it = definition.begin(); it != definition.end();) {
            // The exact key survives only when there is a dialer to put in it; otherwise it falls
            // through to the case-insensitive test and is erased too. From "name", "Dialer-Proxy",
            // "dialer-proxy", "port", a dialer leaves "name", "dialer-proxy", "port", and no
            // dialer leaves "name", "port". Erasing already yields the next position, so only kept
            // keys advance the iterator.
            if (dialer && it.key() == "dialer-proxy")
                ++it;
            else if (QString::fromStdString(it.key()).compare(u"dialer-proxy", Qt::CaseInsensitive) == 0)
                it = definition.erase(it);
            else
                ++it;
        }
    }
    if (dialer)
        definition["dialer-proxy"] = dialer->toStdString();
    return definition;
}

// The listed proxies with their links; a looping link is dropped with a
// warning.
QList<Json> listedProxyDefinitions(const QList<CustomProxy> &proxies,
                                   const std::function<bool(const QString &)> &listed,
                                   const std::function<const QString *(const QString &)> &linkOf,
                                   const QSet<QString> &looping) {
    QList<Json> out;
    for (const CustomProxy &proxy : proxies) {
        const QString name = proxy.name();
        // An unlisted proxy yields no definition and, even if its link loops, no warning.
        if (!listed(name))
            continue;
        std::optional<QString> dialer;
        if (const QString *target = linkOf(name)) {
            // Only the link is dropped: the proxy itself is still sent, without a dialer.
            if (looping.contains(name)) {
                commonPrint().log(QStringLiteral("Dropped the dialer of ") + name + QStringLiteral(": ") + *target +
                                      QStringLiteral(" leads back to it"),
                                  LogLevel::warning);
            } else {
                dialer = *target;
            }
        }
        // An unset dialer also strips any "dialer-proxy" in the stored definition, so the links
        // alone decide what a proxy dials through.
        out.append(withDialer(proxy.definition(), dialer));
    }
    return out;
}

} // namespace

// ================================================================== checks

namespace {

QList<CustomIssue> proxyIssuesWith(const CustomProxy &proxy, const QList<CustomProxy> &proxies,
                                   const std::function<bool(const QString &)> &isGroupName,
                                   const std::optional<QString> &coreError) {
    QList<CustomIssue> issues;
    const QString name = proxy.name();
    // At most one naming issue is given: an empty name is not also tested as reserved, nor a
    // reserved one as a duplicate.
    if (name.isEmpty()) {
        issues.append(EmptyNameIssue{});
    } else if (baseTargets().contains(name) || name == kGlobal) {
        issues.append(ReservedNameIssue{name});
    } else {
        // Group names are asked first, and the scan over the proxies stops at the first clash.
        // Comparing ids keeps an edited proxy from clashing with its own stored record.
        bool duplicate = isGroupName(name);
        for (qsizetype i = 0; !duplicate && i < proxies.size(); ++i)
            duplicate = proxies[i].id() != proxy.id() && proxies[i].name() == name;
        if (duplicate)
            issues.append(DuplicateNameIssue{name});
    }
    // Independent of the name checks, so a proxy can carry both a naming issue and the core's
    // error.
    if (coreError)
        issues.append(CoreRejectedIssue{*coreError});
    return issues;
}

} // namespace

QList<CustomIssue> customProxyIssues(const CustomProxy &proxy, const QList<CustomProxy> &proxies,
                                     const OrderedSet<QString> &groupNames, const std::optional<QString> &coreError) {
    // The check is the same as in customProxyIssuesIn; the lambda only hides which kind of set
    // holds the group names.
    return proxyIssuesWith(
        proxy, proxies, [&](const QString &name) { return groupNames.contains(name); }, coreError);
}

QList<CustomIssue> customProxyIssuesIn(const CustomProxy &proxy, const QList<CustomProxy> &proxies,
                                       const QSet<QString> &groupNames, const std::optional<QString> &coreError) {
    return proxyIssuesWith(
        proxy, proxies, [&](const QString &name) { return groupNames.contains(name); }, coreError);
}

QList<CustomIssue> proxyGroupIssues(const ProxyGroup &group, const CustomProfileData &data) {
    const QString &name = group.name();
    // Gathered once up front, because the name, loop and dialer checks below all draw on it.
    const GroupFacts facts = groupFacts(group, data);
    QList<CustomIssue> issues;
    // The first match wins, so a group with a reserved name is not reported as a duplicate as
    // well.
    if (name.isEmpty())
        issues.append(EmptyNameIssue{});
    else if (baseTargets().contains(name))
        issues.append(ReservedNameIssue{name});
    else if (facts.duplicate)
        issues.append(DuplicateNameIssue{name});
    if (!hasProxySource(group, data))
        issues.append(NoProxySourceIssue{});
    QStringList missing;
    // A member is missing only if it is neither a rule target nor a proxy. All missing members go
    // into one issue, in the group's order.
    for (const QString &member : membersOf(group)) {
        if (!data.hasRuleTarget(member) && !data.hasProxy(member))
            missing.append(member);
    }
    if (!missing.isEmpty())
        issues.append(MissingProxiesIssue{missing});
    QStringList missingProviders;
    // An unset `use` list simply has no providers to check.
    if (group.use()) {
        for (const QString &provider : *group.use()) {
            if (!data.proxyProviders().contains(provider))
                missingProviders.append(provider);
        }
    }
    if (!missingProviders.isEmpty())
        issues.append(MissingProvidersIssue{missingProviders});
    if (facts.loop)
        issues.append(GroupLoopIssue{*facts.loop});
    issues += facts.dialerLoops;
    // Unset and empty both mean that no fallback was chosen, so neither is judged.
    const QString fallback = group.emptyFallback().value_or(QString());
    if (!fallback.isEmpty() && !baseTargets().contains(fallback) && !data.isNamedProxy(fallback))
        issues.append(InvalidEmptyFallbackIssue{fallback});
    return issues;
}

std::optional<CustomIssue> groupFilterIssue(const QString &label, const QString &pattern) {
    // An empty pattern means no filter and is never reported.
    if (pattern.isEmpty())
        return std::nullopt;
    // Only the syntax is judged, by Qt's regular expression engine; a valid pattern that matches
    // no proxy raises no issue.
    const QRegularExpression re(pattern);
    if (re.isValid())
        return std::nullopt;
    return InvalidFilterIssue{label, re.errorString()};
}

// Returns the first problem found, in the order payload, rule sets, sub-rule, target, so a later
// problem shows up only once the earlier ones are solved.
std::optional<CustomIssue> ruleIssue(const Rule &rule, const CustomProfileData &data) {
    if (const auto error = rule.payloadError())
        return InvalidPayloadIssue{*error};
    // A RULE_SET rule without a provider is given one empty name, so that the loop below has
    // something to look up and can report it. An empty list would let the rule through.
    const QStringList sets =
        rule.ruleAction() == RuleAction::RULE_SET && !rule.ruleProvider() ? QStringList{QString()} : ruleSets(rule);
    for (const QString &name : sets) {
        if (!data.ruleProviders().contains(name))
            return MissingRuleSetIssue{name};
    }
    // A SUB_RULE rule that gets this far is always reported, and its target is not examined.
    if (rule.ruleAction() == RuleAction::SUB_RULE)
        return MissingSubRuleIssue{rule.subRule().value_or(QString())};
    const QString target = rule.ruleTarget().value_or(QString());
    // An unset target is looked up as an empty name. A target containing a comma is reported even
    // if the profile has one of that name.
    if (!data.isRuleTarget(target) || target.contains(u','))
        return MissingTargetIssue{target};
    return std::nullopt;
}

QList<CustomIssue> customRuleIssues(const Rule &rule, const CustomProfileData &data) {
    // The list holds one issue at most, since ruleIssue stops at the first.
    if (auto issue = ruleIssue(rule, data))
        return {*issue};
    return {};
}

QList<CustomIssue> proxyDialerIssues(const QString &proxyName, const std::optional<QString> &target,
                                     const CustomProfileData &data) {
    if (!target)
        return {};
    // A missing target ends the check here, so the loop search runs only for targets that exist.
    if (!data.isRuleTarget(*target))
        return {MissingDialerIssue{*target}};
    // The profile's loop results cover only links as stored. If p is stored with target G, asking
    // about G reads those results, while asking about H, a choice not yet saved, walks from H to
    // see whether it leads back to p.
    const QString *stored = data.dialers().find(proxyName);
    const bool loops = stored && *stored == *target
                           ? dialLoopsIn(data).loopingProxies.contains(proxyName)
                           : !dialerLoop(*target, data.proxyGroups(), data.dialers(), proxyName).isEmpty();
    if (loops)
        return {DialerLoopIssue{proxyName, *target}};
    return {};
}

std::optional<CustomIssue> dialerIssue(const CustomProfileData &data, const QString &proxyName) {
    const QString *target = data.dialers().find(proxyName);
    // A link left over for a proxy the profile does not use raises no issue.
    if (!target || !data.isNamedProxy(proxyName))
        return std::nullopt;
    return dialerIssue(data, proxyName, *target);
}

std::optional<CustomIssue> dialerIssue(const CustomProfileData &data, const QString &proxyName, const QString &target) {
    const QList<CustomIssue> issues = proxyDialerIssues(proxyName, target, data);
    if (issues.isEmpty())
        return std::nullopt;
    // Nothing is lost by taking the first: proxyDialerIssues returns one issue at most.
    return issues.first();
}

QList<CustomIssue> dnsIssues(const ProfileOverrides &overrides, const CustomProfileData &data) {
    // Names in a switched-off DNS override have no effect on the result, so they are not looked
    // up.
    if (!overrides.customDnsEnabled())
        return {};
    QStringList missing;
    // Unknown names are gathered into a single issue instead of one each.
    for (const QString &name : dnsProxies(overrides)) {
        if (!data.isRuleTarget(name))
            missing.append(name);
    }
    if (missing.isEmpty())
        return {};
    return {MissingProxiesIssue{missing}};
}

QList<CustomIssue> ntpIssues(const ProfileOverrides &overrides, const CustomProfileData &data) {
    if (!overrides.customNtpEnabled())
        return {};
    const auto proxy = ntpProxy(overrides);
    // No proxy set is fine; a set one must be a rule target, as a dialer must, and is reported
    // with the same issue type.
    if (!proxy || data.isRuleTarget(*proxy))
        return {};
    return {MissingDialerIssue{*proxy}};
}

CustomProfileIssues customProfileIssues(const std::optional<CustomProfileData> &data, const QList<Rule> &rules,
                                        const QList<CustomProxy> &proxies, const ProfileOverrides &overrides) {
    if (!data)
        return CustomProfileIssues();
    // Each section walks its items in order and keeps the non-empty lists.
    const auto collect = [](const auto &items, const auto &idOf, const auto &judge) {
        // Lists are filed under the item's id, not its name, so two groups sharing a name keep
        // separate entries.
        IssuesById out;
        for (const auto &item : items)
            out.add(idOf(item), judge(item));
        return out;
    };
    // These are the profile's own records, so groupFacts can answer from the summary for each
    // group whose name is unique.
    const IssuesById groups = collect(
        data->proxyGroups(), [](const ProxyGroup &g) { return g.id(); },
        [&](const ProxyGroup &g) { return proxyGroupIssues(g, *data); });
    const IssuesById ruleIssues = collect(
        rules, [](const Rule &r) { return r.id(); }, [&](const Rule &r) { return customRuleIssues(r, *data); });
    // Only the links of proxies the profile uses are judged.
    const IssuesById dialers = collect(
        proxies, [](const CustomProxy &p) { return p.id(); },
        [&](const CustomProxy &p) -> QList<CustomIssue> {
            const QString name = p.name();
            if (!data->isNamedProxy(name))
                return {};
            // A proxy without a link becomes an unset target, for which proxyDialerIssues returns
            // no issues.
            const QString *target = data->dialers().find(name);
            return proxyDialerIssues(name, target ? std::optional<QString>(*target) : std::nullopt, *data);
        });
    return CustomProfileIssues({.proxyGroups = groups,
                                .rules = ruleIssues,
                                .dialers = dialers,
                                .dns = dnsIssues(overrides, *data),
                                .ntp = ntpIssues(overrides, *data)});
}

QList<Json> coreProxyDefinitions(const CustomProfileData &data, const QList<CustomProxy> &proxies) {
    // Links and loops both come from the profile, keyed by name, so the lookups need no
    // translation here.
    return listedProxyDefinitions(
        proxies, [&](const QString &name) { return data.isNamedProxy(name); },
        [&](const QString &name) { return data.dialers().find(name); }, dialLoopsIn(data).loopingProxies);
}

QList<Json> appProxiesPayload(const QList<CustomProxy> &proxies, const ProxyDialerLinks &links,
                              const QList<ProxyGroup> &groups) {
    // Only proxies that some group lists as a member are part of the payload.
    QSet<QString> members;
    for (const ProxyGroup &group : groups) {
        for (const QString &member : membersOf(group))
            members.insert(member);
    }
    QHash<qint64, QString> targetById;
    // If an id occurs twice in the links, the later target replaces the earlier one.
    for (const auto &[id, target] : links)
        targetById.insert(id, target);
    NamedLinks byName;
    QHash<QString, qsizetype> position;
    for (const CustomProxy &proxy : proxies) {
        const QString name = proxy.name();
        const auto target = targetById.constFind(proxy.id());
        // Unlisted proxies are left out of the loop search as well, so their links cannot affect
        // the result.
        if (!members.contains(name) || target == targetById.constEnd())
            continue;
        const auto at = position.constFind(name);
        if (at != position.constEnd()) {
            // Among proxies sharing a name, the last linked one sets the target while the first
            // keeps the place. Links a to X, b to Y, a to Z become a to Z, b to Y, with positions
            // 0 and 1.
            byName[*at].second = *target;
        } else {
            // The size before the append is the index the new pair will get, so these two lines
            // must keep their order.
            position.insert(name, byName.size());
            byName.append({name, *target});
        }
    }
    // Must wait until byName is complete, since a later link could close or break a loop.
    const DialLoops loops = dialLoops(groups, byName);
    return listedProxyDefinitions(
        proxies, [&](const QString &name) { return members.contains(name); },
        [&](const QString &name) -> const QString * {
            const auto at = position.constFind(name);
            // The pointer refers into byName, which no longer changes and outlives the call.
            // Because the lookup is by name, proxies that share a name all get the same target.
            return at == position.constEnd() ? nullptr : &byName.at(*at).second;
        },
        loops.loopingProxies);
}

} // namespace veltrin
