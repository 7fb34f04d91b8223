#pragma once

// A custom profile as names: its groups, the providers and custom proxies it
// can use, its dialer links (`CustomProfileData`), and the problems found in
// it by section (`CustomProfileIssues`). The state builds the data from the
// database lists whenever one of them changes and the issues from the data;
// the checks live in custom_checks.h.

#include "veltrin/config/proxy_group.h"
#include "veltrin/profiles/custom_issue.h"
#include "veltrin/records/record.h"

#include <QSet>
#include <memory>
#include <mutex>

namespace veltrin {

class AppLocalizations;
struct StoredGroups;
struct DialLoops;

// One dialer link: the custom proxy `proxyId` dials through `target` (a
// proxy or group name) in the custom profile `profileId`. At most one link
// per proxy and profile; a link without target is deleted.
#define VELTRIN_PROXY_DIALER_FIELDS(F, R)                                                                              \
    R(qint64, profileId)                                                                                               \
    R(qint64, proxyId)                                                                                                 \
    R(QString, target)

class ProxyDialer {
    VELTRIN_RECORD(ProxyDialer, VELTRIN_PROXY_DIALER_FIELDS)
};

// `ruleTargets`: the six built-in targets, then the profile's group names.
// `proxies`: the names of all custom proxies. `dialers`: custom proxy name
// -> dialer target, for the proxies with a link in this profile.
#define VELTRIN_CUSTOM_PROFILE_DATA_FIELDS(F, R)                                                                       \
    F(QList<ProxyGroup>, proxyGroups, {})                                                                              \
    F(OrderedSet<QString>, proxyProviders, {})                                                                         \
    F(OrderedSet<QString>, ruleProviders, {})                                                                          \
    F(OrderedSet<QString>, ruleTargets, {})                                                                            \
    F(OrderedSet<QString>, proxies, {})                                                                                \
    F(OrderedMap<QString>, dialers, {})

class CustomProfileData {
    VELTRIN_RECORD(CustomProfileData, VELTRIN_CUSTOM_PROFILE_DATA_FIELDS)
public:
    // The built-in targets followed by the group names.
    static OrderedSet<QString> ruleTargetsOf(const QList<ProxyGroup> &groups);

    // The custom proxies some group lists among its members, in the order
    // of the groups and their member lists, each once. Only these reach the
    // core. Computed on first use and kept with this record (and its
    // copies); a new record computes it afresh.
    const OrderedSet<QString> &namedProxies() const;
    bool isNamedProxy(const QString &name) const;
    // A rule target, "GLOBAL", or a named proxy.
    bool isRuleTarget(const QString &name) const;
    // `ruleTargets` / `proxies` contain the name (hashed lookups).
    bool hasRuleTarget(const QString &name) const;
    bool hasProxy(const QString &name) const;

private:
    struct Derived {
        OrderedSet<QString> namedProxies;
        QSet<QString> named;
        QSet<QString> ruleTargets;
        QSet<QString> proxies;
    };
    struct Cache {
        std::once_flag once;
        Derived derived;
        // The loop analyses of loop_detection.h, made on first question.
        std::once_flag storedOnce;
        std::shared_ptr<const StoredGroups> stored;
        std::once_flag loopsOnce;
        std::shared_ptr<const DialLoops> loops;
    };
    friend const StoredGroups &storedGroupsOf(const CustomProfileData &data);
    friend const DialLoops &dialLoopsIn(const CustomProfileData &data);
    const Derived &derived() const;

    std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
};

// Issues by the id of the group, rule or custom proxy they belong to, in
// the order they were found; only items with at least one issue.
class IssuesById {
public:
    using Entry = std::pair<qint64, QList<CustomIssue>>;

    IssuesById() = default;
    IssuesById(std::initializer_list<Entry> entries);

    const QList<Entry> &entries() const { return entries_; }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    auto begin() const { return entries_.cbegin(); }
    auto end() const { return entries_.cend(); }
    // The item's issues; empty when it has none.
    QList<CustomIssue> value(qint64 id) const;
    bool contains(qint64 id) const;

    // Builder use: appends the item unless `issues` is empty.
    void add(qint64 id, const QList<CustomIssue> &issues);

    // Order-free, like the other maps of records.
    bool operator==(const IssuesById &other) const;
    size_t hashCode() const;
    // "{3: [CustomIssue.emptyName()]}"
    QString toString() const;

private:
    QList<Entry> entries_;
};

#define VELTRIN_CUSTOM_PROFILE_ISSUES_FIELDS(F, R)                                                                     \
    F(IssuesById, proxyGroups, {})                                                                                     \
    F(IssuesById, rules, {})                                                                                           \
    F(IssuesById, dialers, {})                                                                                         \
    F(QList<CustomIssue>, dns, {})                                                                                     \
    F(QList<CustomIssue>, ntp, {})

// `dialers` is keyed by custom proxy id; `dns` and `ntp` hold at most one
// issue each, `rules` and `dialers` at most one per item.
class CustomProfileIssues {
    VELTRIN_RECORD(CustomProfileIssues, VELTRIN_CUSTOM_PROFILE_ISSUES_FIELDS)
public:
    // The sum of the five section sizes.
    qsizetype count() const;
    // The overview's summary ("3 items have problems, ..."); empty without
    // issues.
    QString summary() const;
    QString summary(const AppLocalizations &l10n) const;
};

} // namespace veltrin
