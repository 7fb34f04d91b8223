/*
 * Rebuilds the parts of a profile around one changed name, carrying over what does not mention it.
 * Each function wraps the change in a one-entry RenameMap and hands it to the shared reference
 * helpers for the places that hold names. The proxy-or-group variant also rewrites rule and dialer
 * targets itself, and it is the one that can decline the rename.
 */
#include "veltrin/profiles/profile_rename.h"

namespace veltrin {

ProfileRename renamedProxyOrGroup(const CustomProfileParts &parts, const QString &from, const QString &to,
                                  bool isGroup) {
    if (!isGroup) {
        // A group of the same name would take the proxy's references.
        for (const ProxyGroup &group : parts.groups) {
            if (group.name() == from || group.name() == to)
                return {.parts = parts, .applied = false, .unrenamedDnsServers = {}};
        }
    }
    const RenameMap renames{{from, to}};
    // Member lists are taken from the parts as given, under the old names, before the loop below
    // renames anything. A group without a proxies list counts as having no members.
    MembersByGroup members;
    for (const ProxyGroup &group : parts.groups)
        members.set(group.name(), group.proxies().value_or(QStringList{}));

    CustomProfileParts out;
    for (const ProxyGroup &group : parts.groups) {
        ProxyGroup next = renamedProxies(group, renames);
        if (isGroup && next.name() == from)
            next = next.copyWith({.name = to});
        out.groups.append(next);
    }
    for (const Rule &rule : parts.rules) {
        // The target of a SUB_RULE rule is not treated as a proxy or group name, so it stays even
        // when it equals `from`.
        const bool targets = rule.ruleAction() != RuleAction::SUB_RULE && rule.ruleTarget() == from;
        out.rules.append(targets ? rule.copyWith({.ruleTarget = to}) : rule);
    }
    for (const ProxyDialer &dialer : parts.dialers)
        out.dialers.append(dialer.target() == from ? dialer.copyWith({.target = to}) : dialer);
    out.overrides = renamedProxies(parts.overrides, renames);
    out.picks = renamedPicks(parts.picks, renames, isGroup, members);
    return {.parts = out, .applied = true, .unrenamedDnsServers = unrenamableDnsServers(parts.overrides, renames)};
}

CustomProfileParts renamedRuleProvider(const CustomProfileParts &parts, const QString &from, const QString &to) {
    const RenameMap renames{{from, to}};
    CustomProfileParts out = parts;
    // The rules are rebuilt one by one in their old order, so the copied list has to be emptied
    // first.
    out.rules.clear();
    for (const Rule &rule : parts.rules)
        out.rules.append(ruleSets(rule).contains(from) ? renamedRuleSets(rule, renames) : rule);
    out.overrides = renamedRuleSets(parts.overrides, renames);
    return out;
}

CustomProfileParts renamedProxyProvider(const CustomProfileParts &parts, const QString &from, const QString &to) {
    const RenameMap renames{{from, to}};
    CustomProfileParts out = parts;
    out.groups.clear();
    for (const ProxyGroup &group : parts.groups)
        out.groups.append(renamedProxyProviders(group, renames));
    out.overrides = renamedProxyProviders(parts.overrides, renames);
    return out;
}

} // namespace veltrin
