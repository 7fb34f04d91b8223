#include "veltrin/profiles/custom_checks.h"

#include "veltrin/common/json.h"
#include "veltrin/common/logger.h"
#include "veltrin/profiles/references.h"

#include <QHash>
#include <QRegularExpression>
#include <functional>

namespace veltrin {

namespace {

const QString kGlobal = QStringLiteral("GLOBAL");

bool isSet(const std::optional<QString> &text) { return text && !text->isEmpty(); }

// ------------------------------------------------------------ dial graph
//
// Names lead to names: a group to its members (a group that takes every
// proxy unfiltered to every proxy with a dialer link), a proxy with a
// dialer link to its target. Only the proxies some group lists take part.

class DialGraph {
public:
    DialGraph(const QList<ProxyGroup> &groups, const CustomProfileData &data) {
        QStringList linked;
        for (const QString &name : data.namedProxies()) {
            if (data.dialers().contains(name))
                linked.append(name);
        }
        for (const ProxyGroup &group : groups) {
            groups_.insert(group.name());
            QStringList &next = edges_[group.name()];
            if (group.proxies())
                next += *group.proxies();
            if (group.includeAllProxies().value_or(false) && !isSet(group.filter()) && !isSet(group.excludeFilter()) &&
                !isSet(group.excludeType()))
                next += linked;
        }
        for (const QString &name : linked)
            edges_[name].append(data.dialers().value(name));
    }

    // The groups on a walk from the proxy's target back to the proxy, when
    // there is one; none when the link does not loop.
    std::optional<QSet<QString>> loopThrough(const QString &proxy, const QString &target) const {
        const QSet<QString> ahead = reach(target, edges_);
        if (!ahead.contains(proxy))
            return std::nullopt;
        const QSet<QString> behind = reach(proxy, reversed());
        QSet<QString> groups;
        for (const QString &name : ahead) {
            if (groups_.contains(name) && behind.contains(name))
                groups.insert(name);
        }
        return groups;
    }

private:
    static QSet<QString> reach(const QString &start, const QHash<QString, QStringList> &edges) {
        QSet<QString> seen{start};
        QStringList stack{start};
        while (!stack.isEmpty()) {
            const QString name = stack.takeLast();
            const auto it = edges.constFind(name);
            if (it == edges.constEnd())
                continue;
            for (const QString &next : *it) {
                if (!seen.contains(next)) {
                    seen.insert(next);
                    stack.append(next);
                }
            }
        }
        return seen;
    }

    const QHash<QString, QStringList> &reversed() const {
        if (!reversedBuilt_) {
            for (auto it = edges_.constBegin(); it != edges_.constEnd(); ++it) {
                for (const QString &next : it.value())
                    reversed_[next].append(it.key());
            }
            reversedBuilt_ = true;
        }
        return reversed_;
    }

    QSet<QString> groups_;
    QHash<QString, QStringList> edges_;
    mutable QHash<QString, QStringList> reversed_;
    mutable bool reversedBuilt_ = false;
};

struct DialLoop {
    QString proxy;
    QString target;
    QSet<QString> groups;
};

// The looping links, in the order of the named proxies.
QList<DialLoop> dialLoops(const QList<ProxyGroup> &groups, const CustomProfileData &data) {
    const DialGraph graph(groups, data);
    QList<DialLoop> loops;
    for (const QString &proxy : data.namedProxies()) {
        const QString *target = data.dialers().find(proxy);
        if (!target || !data.isRuleTarget(*target))
            continue;
        if (auto groupsOnLoop = graph.loopThrough(proxy, *target))
            loops.append({proxy, *target, std::move(*groupsOnLoop)});
    }
    return loops;
}

// The issue of a named proxy's dialer link to `target`: a target that is no
// rule target, else a link among the looping ones.
std::optional<CustomIssue> dialerLinkIssue(const CustomProfileData &data, const QString &proxy, const QString &target,
                                           const QList<DialLoop> &loops) {
    if (!data.isRuleTarget(target))
        return MissingDialerIssue{target};
    for (const DialLoop &loop : loops) {
        if (loop.proxy == proxy)
            return DialerLoopIssue{loop.proxy, loop.target};
    }
    return std::nullopt;
}

// Everything the group checks share when a whole profile is checked.
struct GroupContext {
    const CustomProfileData &data;
    const QList<ProxyGroup> &groups;
    QList<DialLoop> loops;
    QHash<QString, const ProxyGroup *> byName;
    QSet<QString> proxyNames;

    GroupContext(const CustomProfileData &data, const QList<ProxyGroup> &groups)
        : data(data), groups(groups), loops(dialLoops(groups, data)) {
        for (const ProxyGroup &group : groups) {
            if (!byName.contains(group.name()))
                byName.insert(group.name(), &group);
        }
        for (const QString &name : data.proxies())
            proxyNames.insert(name);
    }
};

std::optional<CustomIssue> groupNameIssue(const ProxyGroup &group, const GroupContext &ctx) {
    const QString &name = group.name();
    if (name.isEmpty())
        return EmptyNameIssue{};
    if (baseTargets().contains(name))
        return ReservedNameIssue{name};
    if (ctx.proxyNames.contains(name))
        return DuplicateNameIssue{name};
    for (const ProxyGroup &other : ctx.groups) {
        if (other.id() != group.id() && other.name() == name)
            return DuplicateNameIssue{name};
    }
    return std::nullopt;
}

bool hasProxySource(const ProxyGroup &group, const GroupContext &ctx) {
    if ((group.proxies() && !group.proxies()->isEmpty()) || (group.use() && !group.use()->isEmpty()) ||
        group.includeAllProxies().value_or(false))
        return true;
    if (!group.includeAllProviders().value_or(false))
        return false;
    for (const ProxyGroup &other : ctx.groups) {
        if (other.id() == group.id() || !other.use())
            continue;
        for (const QString &provider : *other.use()) {
            if (ctx.data.proxyProviders().contains(provider))
                return true;
        }
    }
    return false;
}

// Depth first through the member lists, each group once; the first path
// that comes back to the group.
std::optional<QStringList> groupLoop(const ProxyGroup &group, const GroupContext &ctx) {
    QSet<QString> visited{group.name()};
    QStringList path{group.name()};
    std::function<bool(const ProxyGroup &)> visit = [&](const ProxyGroup &current) {
        if (!current.proxies())
            return false;
        for (const QString &member : *current.proxies()) {
            if (member == group.name()) {
                path.append(member);
                return true;
            }
            const auto it = ctx.byName.constFind(member);
            if (it == ctx.byName.constEnd() || visited.contains(member))
                continue;
            visited.insert(member);
            path.append(member);
            if (visit(**it))
                return true;
            path.removeLast();
        }
        return false;
    };
    if (visit(group))
        return path;
    return std::nullopt;
}

QList<CustomIssue> groupIssues(const ProxyGroup &group, const GroupContext &ctx) {
    QList<CustomIssue> issues;
    if (auto issue = groupNameIssue(group, ctx))
        issues.append(*issue);
    if (!hasProxySource(group, ctx))
        issues.append(NoProxySourceIssue{});
    if (group.proxies()) {
        QStringList missing;
        for (const QString &member : *group.proxies()) {
            if (!ctx.data.ruleTargets().contains(member) && !ctx.proxyNames.contains(member))
                missing.append(member);
        }
        if (!missing.isEmpty())
            issues.append(MissingProxiesIssue{missing});
    }
    if (group.use()) {
        QStringList missing;
        for (const QString &provider : *group.use()) {
            if (!ctx.data.proxyProviders().contains(provider))
                missing.append(provider);
        }
        if (!missing.isEmpty())
            issues.append(MissingProvidersIssue{missing});
    }
    if (auto loop = groupLoop(group, ctx))
        issues.append(GroupLoopIssue{*loop});
    for (const DialLoop &loop : ctx.loops) {
        if (loop.groups.contains(group.name()))
            issues.append(DialerLoopIssue{loop.proxy, loop.target});
    }
    if (isSet(group.emptyFallback()) && !baseTargets().contains(*group.emptyFallback()) &&
        !ctx.data.isNamedProxy(*group.emptyFallback()))
        issues.append(InvalidEmptyFallbackIssue{*group.emptyFallback()});
    return issues;
}

// The data with the edited group in place of the stored one (or added).
CustomProfileData withGroup(const CustomProfileData &data, const ProxyGroup &group) {
    QList<ProxyGroup> groups = data.proxyGroups();
    bool replaced = false;
    for (ProxyGroup &stored : groups) {
        if (stored.id() == group.id()) {
            stored = group;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        groups.append(group);
    return data.copyWith({.proxyGroups = groups, .ruleTargets = CustomProfileData::ruleTargetsOf(groups)});
}

} // namespace

// ================================================================== checks

QList<CustomIssue> customProxyIssues(const CustomProxy &proxy, const QList<CustomProxy> &proxies,
                                     const OrderedSet<QString> &groupNames, const std::optional<QString> &coreError) {
    QList<CustomIssue> issues;
    const QString name = proxy.name();
    if (name.isEmpty()) {
        issues.append(EmptyNameIssue{});
    } else if (baseTargets().contains(name) || name == kGlobal) {
        issues.append(ReservedNameIssue{name});
    } else {
        bool duplicate = groupNames.contains(name);
        for (qsizetype i = 0; !duplicate && i < proxies.size(); ++i)
            duplicate = proxies[i].id() != proxy.id() && proxies[i].name() == name;
        if (duplicate)
            issues.append(DuplicateNameIssue{name});
    }
    if (coreError)
        issues.append(CoreRejectedIssue{*coreError});
    return issues;
}

QList<CustomIssue> proxyGroupIssues(const ProxyGroup &group, const CustomProfileData &data) {
    const CustomProfileData edited = withGroup(data, group);
    const GroupContext ctx(edited, edited.proxyGroups());
    return groupIssues(group, ctx);
}

std::optional<CustomIssue> groupFilterIssue(const QString &label, const QString &pattern) {
    if (pattern.isEmpty())
        return std::nullopt;
    const QRegularExpression re(pattern);
    if (re.isValid())
        return std::nullopt;
    return InvalidFilterIssue{label, re.errorString()};
}

std::optional<CustomIssue> ruleIssue(const Rule &rule, const CustomProfileData &data) {
    if (const auto error = rule.payloadError())
        return InvalidPayloadIssue{*error};
    const QStringList sets =
        rule.ruleAction() == RuleAction::RULE_SET && !rule.ruleProvider() ? QStringList{QString()} : ruleSets(rule);
    for (const QString &name : sets) {
        if (!data.ruleProviders().contains(name))
            return MissingRuleSetIssue{name};
    }
    if (rule.ruleAction() == RuleAction::SUB_RULE)
        return MissingSubRuleIssue{rule.subRule().value_or(QString())};
    const QString target = rule.ruleTarget().value_or(QString());
    if (!data.isRuleTarget(target) || target.contains(u','))
        return MissingTargetIssue{target};
    return std::nullopt;
}

std::optional<CustomIssue> dialerIssue(const CustomProfileData &data, const QString &proxyName) {
    const QString *target = data.dialers().find(proxyName);
    if (!target || !data.isNamedProxy(proxyName))
        return std::nullopt;
    return dialerLinkIssue(data, proxyName, *target, dialLoops(data.proxyGroups(), data));
}

std::optional<CustomIssue> dialerIssue(const CustomProfileData &data, const QString &proxyName, const QString &target) {
    return dialerIssue(data.copyWith({.dialers = data.dialers().inserted(proxyName, target)}), proxyName);
}

QList<CustomIssue> dnsIssues(const ProfileOverrides &overrides, const CustomProfileData &data) {
    if (!overrides.customDnsEnabled())
        return {};
    QStringList missing;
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
    if (!proxy || data.isRuleTarget(*proxy))
        return {};
    return {MissingDialerIssue{*proxy}};
}

CustomProfileIssues customProfileIssues(const std::optional<CustomProfileData> &data, const QList<Rule> &rules,
                                        const QList<CustomProxy> &proxies, const ProfileOverrides &overrides) {
    if (!data)
        return CustomProfileIssues();
    const GroupContext ctx(*data, data->proxyGroups());

    IssuesById groups;
    for (const ProxyGroup &group : data->proxyGroups())
        groups.add(group.id(), groupIssues(group, ctx));

    IssuesById ruleIssues;
    for (const Rule &rule : rules) {
        if (auto issue = ruleIssue(rule, *data))
            ruleIssues.add(rule.id(), {*issue});
    }

    QHash<QString, qint64> idByName;
    for (const CustomProxy &proxy : proxies) {
        if (!idByName.contains(proxy.name()))
            idByName.insert(proxy.name(), proxy.id());
    }
    IssuesById dialers;
    for (const QString &name : data->namedProxies()) {
        const QString *target = data->dialers().find(name);
        if (!target || !idByName.contains(name))
            continue;
        if (auto issue = dialerLinkIssue(*data, name, *target, ctx.loops))
            dialers.add(idByName.value(name), {*issue});
    }

    return CustomProfileIssues({.proxyGroups = groups,
                                .rules = ruleIssues,
                                .dialers = dialers,
                                .dns = dnsIssues(overrides, *data),
                                .ntp = ntpIssues(overrides, *data)});
}

QList<Json> coreProxyDefinitions(const CustomProfileData &data, const QList<CustomProxy> &proxies) {
    QSet<QString> looping;
    for (const DialLoop &loop : dialLoops(data.proxyGroups(), data))
        looping.insert(loop.proxy);
    QList<Json> out;
    for (const CustomProxy &proxy : proxies) {
        const QString name = proxy.name();
        if (!data.isNamedProxy(name))
            continue;
        Json definition = proxy.definition();
        std::optional<std::string> dialer;
        if (const QString *target = data.dialers().find(name)) {
            if (looping.contains(name)) {
                commonPrint().log(QStringLiteral("Dropped the dialer of ") + name + QStringLiteral(": ") + *target +
                                      QStringLiteral(" leads back to it"),
                                  LogLevel::warning);
            } else {
                dialer = target->toStdString();
            }
        }
        if (definition.is_object()) {
            // A stored "dialer-proxy" takes the link's target in its place
            // (the bytes, and so the applied configuration's MD5, follow the
            // stored order); other spellings of the key go.
            for (auto it = definition.begin(); it != definition.end();) {
                if (dialer && it.key() == "dialer-proxy")
                    ++it;
                else if (QString::fromStdString(it.key()).compare(u"dialer-proxy", Qt::CaseInsensitive) == 0)
                    it = definition.erase(it);
                else
                    ++it;
            }
        }
        if (dialer)
            definition["dialer-proxy"] = *dialer;
        out.append(std::move(definition));
    }
    return out;
}

} // namespace veltrin
