#pragma once

// The checks of a custom profile by name, run by the state over the
// database lists (for the whole profile) and by the editors over the item
// being edited. Each gives its issues in a fixed order; see custom_issue.h
// for the kinds and which of them block saving.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/custom_proxy.h"
#include "veltrin/config/profile_overrides.h"
#include "veltrin/config/rule.h"
#include "veltrin/profiles/custom_profile.h"
#include "veltrin/records/values.h"

namespace veltrin {

// A custom proxy's dialer links in one profile: custom proxy id -> target.
using ProxyDialerLinks = KeyedMap<qint64, QString>;

// A custom proxy: at most one name issue (empty, reserved, duplicate, in
// that order), then the core's verdict on its definition when it gave one.
// `groupNames` are the group names of all custom profiles; `proxies` all
// custom proxies (the proxy itself may be among them, by id).
QList<CustomIssue> customProxyIssues(const CustomProxy &proxy, const QList<CustomProxy> &proxies,
                                     const OrderedSet<QString> &groupNames,
                                     const std::optional<QString> &coreError = std::nullopt);
// The same with the group names as a hashed set (the whole list's check).
QList<CustomIssue> customProxyIssuesIn(const CustomProxy &proxy, const QList<CustomProxy> &proxies,
                                       const QSet<QString> &groupNames,
                                       const std::optional<QString> &coreError = std::nullopt);

// A group, stored or as edited (it replaces the stored group of the same
// id, or joins the profile's groups when new): name issue, no proxy source,
// missing members, missing providers, group loop, the dial loops through
// it, the empty fallback. A stored group whose name no other stored group
// bears takes its loops from the profile's summary, computed once per data
// value; any other group gets walks of its own.
QList<CustomIssue> proxyGroupIssues(const ProxyGroup &group, const CustomProfileData &data);

// The group editor's check of a filter field: `label` is the field's label.
// The pattern is only compiled (Perl-compatible syntax), never run here.
std::optional<CustomIssue> groupFilterIssue(const QString &label, const QString &pattern);

// A rule: the first of a payload error, a missing rule set, a sub-rule, a
// target that is none.
std::optional<CustomIssue> ruleIssue(const Rule &rule, const CustomProfileData &data);
// The same as a list of at most one issue.
QList<CustomIssue> customRuleIssues(const Rule &rule, const CustomProfileData &data);

// The link of the proxy named `proxyName` to `target` (none: no link): a
// target that is no rule target, else a link that closes a loop. The
// stored link is judged by the profile's summary; another target as a
// candidate in its place.
QList<CustomIssue> proxyDialerIssues(const QString &proxyName, const std::optional<QString> &target,
                                     const CustomProfileData &data);

// The dialer link of a custom proxy as `data` holds it (none when the proxy
// has no link or no group lists it).
std::optional<CustomIssue> dialerIssue(const CustomProfileData &data, const QString &proxyName);
// The link being edited: `target` in place of the stored one.
std::optional<CustomIssue> dialerIssue(const CustomProfileData &data, const QString &proxyName, const QString &target);

// The DNS and NTP overrides, when the profile's custom section is on.
QList<CustomIssue> dnsIssues(const ProfileOverrides &overrides, const CustomProfileData &data);
QList<CustomIssue> ntpIssues(const ProfileOverrides &overrides, const CustomProfileData &data);

// Everything, by section; empty while the data is not loaded. `proxies` are
// the custom proxies (their ids key the dialer issues).
CustomProfileIssues customProfileIssues(const std::optional<CustomProfileData> &data, const QList<Rule> &rules,
                                        const QList<CustomProxy> &proxies, const ProfileOverrides &overrides);

// The proxies of a custom profile as the core gets them: the custom proxies
// some group lists, in their stored order, each with its dialer link as
// "dialer-proxy" (a "dialer-proxy" of the definition removed otherwise); a
// link that loops is dropped with a warning in the log.
QList<Json> coreProxyDefinitions(const CustomProfileData &data, const QList<CustomProxy> &proxies);

// The same from the lists the configuration build holds: all custom proxies
// in list order, the profile's links by proxy id, and its groups. A link
// belongs to the proxy's name (a later proxy of the name replaces an
// earlier one's target).
QList<Json> appProxiesPayload(const QList<CustomProxy> &proxies, const ProxyDialerLinks &links,
                              const QList<ProxyGroup> &groups);

} // namespace veltrin
