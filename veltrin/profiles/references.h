#pragma once

// Which names a custom profile's parts refer to, and what those parts look
// like after a rename. Rules name rule sets and targets, groups list member
// proxies and groups, dialer links name targets, and a profile's section
// overrides name rule sets (DNS policy keys, the fake-IP filter, the
// sniffer's matchers) and proxies (the fragment after "#" of a DNS server,
// the host part of "ts://", "tailscale://", "et://" and "easytier://"
// servers, the NTP dialer proxy).
//
// A rename is a RenameMap from old to new name; names absent from it stay.
// Every operation is pure and may run on any thread.
//
// A proxy name carried into a DNS server's host part is percent-encoded
// where the server text would otherwise break ("%", "/", "?", "#", blanks);
// the readers decode it again. A name holding "&" or "=" cannot stand in a
// fragment (the fragment is split at "&" after decoding, and a piece with
// "=" is a parameter): such a fragment keeps its old name, and
// `unrenamableDnsServers` tells the caller which servers were left so.

#include "veltrin/config/profile_overrides.h"
#include "veltrin/config/proxy_group.h"
#include "veltrin/config/rule.h"
#include "veltrin/records/record.h"

#include <concepts>

namespace veltrin {

// ------------------------------------------------------------------ readers

// Rule-set names used by the overridden keys: DNS policy keys, the fake-IP
// filter (read as rules in the filter's rule mode) and the sniffer's
// matchers. Values of keys that are not overridden are never looked at.
OrderedSet<QString> ruleSets(const ProfileOverrides &overrides);
// RULE-SET: its provider; AND, OR, NOT, SUB-RULE: the "(RULE-SET,name"
// references in the content; others: none. Duplicates stay.
QStringList ruleSets(const Rule &rule);

// Proxy names used by the overridden DNS servers and policies.
OrderedSet<QString> dnsProxies(const ProfileOverrides &overrides);
// The overridden NTP dialer proxy, when not empty.
std::optional<QString> ntpProxy(const ProfileOverrides &overrides);

// The proxies one DNS server text names: the host-part name first, then the
// fragment name (zero, one or two names).
QStringList dnsServerProxies(const QString &server);

// The candidates (in their order) that the groups' members and default
// picks, the rule targets, the dialer targets or the overrides' DNS servers
// and NTP dialer still name. An empty fallback does not count as a use.
OrderedSet<QString> proxyNamesInUse(const OrderedSet<QString> &candidates, const OrderedSet<QString> &dialerTargets,
                                    const QList<ProxyGroup> &groups, const ProfileOverrides &overrides,
                                    const OrderedSet<QString> &ruleTargets);

// ----------------------------------------------------------------- renames

Rule renamedRuleSets(const Rule &rule, const RenameMap &renames);
// DNS policy keys, fake-IP filter entries and sniffer matchers, whatever the
// key sets and the filter mode say.
ProfileOverrides renamedRuleSets(const ProfileOverrides &overrides, const RenameMap &renames);
// The DNS servers and policy values and the NTP dialer proxy.
ProfileOverrides renamedProxies(const ProfileOverrides &overrides, const RenameMap &renames);
// The keys of the proxy-provider options.
ProfileOverrides renamedProxyProviders(const ProfileOverrides &overrides, const RenameMap &renames);

// One DNS server text with its proxy names renamed. A server that names no
// proxy of the map comes back character for character.
QString renamedDnsServer(const QString &server, const RenameMap &renames);
// The servers of the overridden keys whose fragment names a proxy of the
// map that cannot be written into a fragment (its new name holds "&" or
// "="); `renamedProxies` leaves them naming the old proxy.
QStringList unrenamableDnsServers(const ProfileOverrides &overrides, const RenameMap &renames);
// Whether a proxy name can stand as the name piece of a DNS server fragment.
bool fitsDnsFragment(const QString &name);

// Members, default pick and empty fallback; the group's name and `use` stay.
ProxyGroup renamedProxies(const ProxyGroup &group, const RenameMap &renames);
// `use` entries and `use-position` keys (a renamed proxy provider).
ProxyGroup renamedProxyProviders(const ProxyGroup &group, const RenameMap &renames);

// ------------------------------------------------------------ profile picks

// The selections of a profile: group name -> picked proxy, the group shown
// in the proxies view and the groups unfolded there.
#define VELTRIN_PROFILE_PICKS_FIELDS(F, R)                                                                             \
    F(OrderedMap<QString>, selectedMap, {})                                                                            \
    F(std::optional<QString>, currentGroupName, std::nullopt)                                                          \
    F(OrderedSet<QString>, unfoldSet, {})

class ProfilePicks {
    VELTRIN_RECORD(ProfilePicks, VELTRIN_PROFILE_PICKS_FIELDS)
};

// Each group's members before the rename (an empty list for a group
// without members), by the group's name before the rename.
using MembersByGroup = OrderedMap<QStringList>;

// A pick follows the map only when that group lists the picked proxy among
// its members (a provider's proxy of the same name keeps its pick); group
// names follow it when `groupsFollow`.
ProfilePicks renamedPicks(const ProfilePicks &picks, const RenameMap &renames, bool groupsFollow,
                          const MembersByGroup &membersByGroup);

// The same over any record that carries the three pick fields (the profile
// record); every other field passes through unchanged.
template <typename P>
requires(!std::same_as<P, ProfilePicks>) && requires(const P &p) {
    { p.selectedMap() } -> std::convertible_to<OrderedMap<QString>>;
    { p.currentGroupName() } -> std::convertible_to<std::optional<QString>>;
    { p.unfoldSet() } -> std::convertible_to<OrderedSet<QString>>;
}
P renamedPicks(const P &profile, const RenameMap &renames, bool groupsFollow, const MembersByGroup &membersByGroup) {
    const ProfilePicks picks = renamedPicks(ProfilePicks({.selectedMap = profile.selectedMap(),
                                                          .currentGroupName = profile.currentGroupName(),
                                                          .unfoldSet = profile.unfoldSet()}),
                                            renames, groupsFollow, membersByGroup);
    typename P::Patch patch;
    patch.selectedMap = picks.selectedMap();
    patch.currentGroupName = picks.currentGroupName();
    patch.unfoldSet = picks.unfoldSet();
    return profile.copyWith(patch);
}

} // namespace veltrin
