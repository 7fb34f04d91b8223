#pragma once

// A rename carried through a whole custom profile: the database-backed
// lists call these when a custom proxy, a group, a rule provider or a
// proxy provider (a subscription's label) changes its name, and write back
// what changed. Pure; the parts come in and go out as values.

#include "veltrin/config/profile_overrides.h"
#include "veltrin/config/rule.h"
#include "veltrin/profiles/custom_profile.h"
#include "veltrin/profiles/references.h"

namespace veltrin {

// The parts of one custom profile that can hold a name.
struct CustomProfileParts {
    QList<ProxyGroup> groups;
    QList<Rule> rules;
    QList<ProxyDialer> dialers;
    ProfileOverrides overrides;
    ProfilePicks picks;

    bool operator==(const CustomProfileParts &) const = default;
};

struct ProfileRename {
    CustomProfileParts parts;
    // False when the rename had to be left alone (a proxy renamed from or
    // to the name of one of the profile's groups); `parts` are then the
    // parts as given.
    bool applied = true;
    // DNS servers whose fragment still names the old proxy, because the new
    // name cannot be written into a fragment ("&", "="). The caller tells
    // the user; the DNS check reports the old name as missing.
    QStringList unrenamedDnsServers;
};

// A custom proxy (`isGroup` false) or a group of this profile renamed from
// `from` to `to`: group members, default picks and empty fallbacks, the
// group itself, rule targets, dialer targets, the DNS servers and NTP
// dialer of the overrides, and the profile's picks (group names follow
// only for a group).
ProfileRename renamedProxyOrGroup(const CustomProfileParts &parts, const QString &from, const QString &to,
                                  bool isGroup);

// A rule provider renamed: RULE-SET rules, rule sets nested in logic rules
// and sub-rules, and the overrides' DNS policy keys, fake-IP filter and
// sniffer matchers.
CustomProfileParts renamedRuleProvider(const CustomProfileParts &parts, const QString &from, const QString &to);

// A proxy provider (a subscription's label) renamed: the overrides'
// provider options, and the groups' `use` entries and use positions.
CustomProfileParts renamedProxyProvider(const CustomProfileParts &parts, const QString &from, const QString &to);

} // namespace veltrin
