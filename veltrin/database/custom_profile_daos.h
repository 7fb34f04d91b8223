#pragma once

// Access to the parts of custom profiles: rules (a profile's own, and the
// global ones every profile gets unless it disabled them), proxy groups,
// custom proxies (shared by all profiles) and dialer links.
//
// Rules and groups of one owner are ordered by their text order key, rows
// without a key last (then by id). Their queries are plain mapped selects:
// a row that cannot be read fails the read, so a profile is never built
// from part of its rules. Custom proxies and dialer links read tolerantly.
//
// The renames rewrite every reference in one transaction: a failure leaves
// no rule or group half renamed. LIKE patterns are bound with their
// wildcards escaped and only pre-filter; every candidate is checked exactly.

#include "veltrin/config/custom_proxy.h"
#include "veltrin/config/proxy_group.h"
#include "veltrin/config/rule.h"
#include "veltrin/database/queries.h"
#include "veltrin/profiles/custom_profile.h"
#include "veltrin/profiles/profile.h"

#include <QMap>
#include <QSet>

namespace veltrin {

// A rule from a row's values, taken over.
Rule ruleFromRow(RawRule::Data &&row);
// With `profileId`, that id is written instead of the rule's own.
RulesCompanion toCompanion(const Rule &rule, std::optional<qint64> profileId = std::nullopt);

DisabledRule toDisabledRule(const RawDisabledRule &row);
DisabledRulesCompanion toCompanion(const DisabledRule &disabled);

// The stored options ("definition", damaged text restores "{}") under the
// columns, read with salvaging; a group its reader still rejects throws.
ProxyGroup toProxyGroup(const RawProxyGroup &row);
// The group's own profile id, else `profileId`; neither throws
// InvalidDataException. The definition holds every non-null option that has
// no column of its own.
ProxyGroupsCompanion toCompanion(const ProxyGroup &group, std::optional<qint64> profileId,
                                 std::optional<QString> order = std::nullopt);

// Stored empty options that name no field are dropped.
CustomProxy customProxyFromRow(RawCustomProxy::Data &&row);
CustomProxiesCompanion toCompanion(const CustomProxy &proxy, std::optional<QString> order = std::nullopt);

ProxyDialer toProxyDialer(const RawProxyDialer &row);
ProxyDialersCompanion toCompanion(const ProxyDialer &dialer);

// Profile id -> the names (among those asked for) its rows use.
using NamesByProfile = QMap<qint64, QSet<QString>>;
// Custom proxy id -> dialer target, in order.
using DialerTargets = KeyedMap<qint64, QString>;

class RulesDao {
public:
    explicit RulesDao(Database &db) : db_(&db) {}

    Selectable<QList<Rule>> queryProfileRules(qint64 profileId) const;
    Selectable<QList<Rule>> queryGlobalRules() const;
    // The profile's own rules, then the global rules it has not disabled.
    Selectable<QList<Rule>> queryAddedRules(qint64 profileId) const;
    Selectable<QList<qint64>> queryDisabledRuleIds(qint64 profileId) const;

    QCoro::Task<qint64> putRule(Rule rule, std::optional<qint64> profileId = std::nullopt) const;
    // Changes only the rule's order key; gives the rows changed.
    QCoro::Task<qint64> order(QString orderKey, qint64 ruleId) const;
    // One batch, at most 900 ids per statement; their disabled marks go too.
    QCoro::Task<void> delRules(QList<qint64> ids) const;
    QCoro::Task<qint64> putDisabled(qint64 profileId, qint64 ruleId) const;
    QCoro::Task<qint64> delDisabled(qint64 profileId, qint64 ruleId) const;

    // Deletes the profile's rules, then upserts these with fresh keys in
    // list order, all owned by the profile.
    void setProfileRulesWithBatch(qint64 profileId, Batch &batch, const QList<Rule> &rules) const;
    // Upserts the rules with fresh keys in list order (own profile ids),
    // then the disabled marks.
    void putAllWithBatch(Batch &batch, const QList<Rule> &rules, const QList<DisabledRule> &disabled) const;
    // Deletes every disabled mark and every rule first.
    void setAllWithBatch(Batch &batch, const QList<Rule> &rules, const QList<DisabledRule> &disabled) const;

    // The profile's rules targeting `oldName` target `newName`; gives the
    // rows changed.
    QCoro::Task<qint64> renameRuleTarget(qint64 profileId, QString newName, QString oldName) const;
    static qint64 renameRuleTargetOn(DbConnection &c, qint64 profileId, const QString &newName, const QString &oldName);
    // The rule set `oldName` becomes `newName` in the rules of the given
    // profiles: RULE-SET rules and references nested in logic rules. Gives
    // the number of rules changed; an empty id list runs no statement.
    QCoro::Task<qint64> renameRuleProvider(QList<qint64> profileIds, QString newName, QString oldName) const;
    // The same as a worker-side step, inside a caller's transaction.
    static qint64 renameRuleProviderOn(DbConnection &c, const QList<qint64> &profileIds, const QString &newName,
                                       const QString &oldName);

    // Of the names, those the profiles' own rules use as target.
    Selectable<NamesByProfile> targetsNaming(QStringList names) const;
    // The custom profiles whose rules use the rule set, directly or nested.
    Selectable<QSet<qint64>> profileIdsUsingRuleProvider(QString name) const;

private:
    Database *db_;
};

class ProxyGroupsDao {
public:
    explicit ProxyGroupsDao(Database &db) : db_(&db) {}

    Selectable<QList<ProxyGroup>> query(qint64 profileId) const;
    // The distinct group names of every profile, or of all but `except`.
    Selectable<QStringList> names(std::optional<qint64> except = std::nullopt) const;
    Selectable<qint64> profileGroupsCount(qint64 profileId) const;

    // Upserts the group with that order key (and that profile id when the
    // group has none).
    QCoro::Task<qint64> order(qint64 profileId, QString orderKey, ProxyGroup group) const;
    QCoro::Task<void> delAll(QList<qint64> ids) const;

    // Deletes the profile's groups, then upserts these (their own keys).
    void setProfileGroupsWithBatch(qint64 profileId, Batch &batch, const QList<ProxyGroup> &groups) const;
    // Upserts with fresh keys in list order.
    void putAllWithBatch(Batch &batch, const QList<ProxyGroup> &groups) const;
    void setAllWithBatch(Batch &batch, const QList<ProxyGroup> &groups) const;

    // Writes each group the transform changes (all its columns, by id), in
    // one transaction; nothing runs when none changes.
    QCoro::Task<void> rewrite(QList<ProxyGroup> groups, std::function<ProxyGroup(const ProxyGroup &)> transform) const;
    // The same as a worker-side step, inside a caller's transaction.
    static void rewriteOn(DbConnection &c, const QList<ProxyGroup> &groups,
                          const std::function<ProxyGroup(const ProxyGroup &)> &transform);
    // The provider `oldName` becomes `newName` in the `use` lists (and
    // use positions) of the given profiles' groups.
    QCoro::Task<void> renameUse(QList<qint64> profileIds, QString newName, QString oldName) const;
    // The same as a worker-side step, inside a caller's transaction.
    static void renameUseOn(DbConnection &c, const QList<qint64> &profileIds, const QString &newName,
                            const QString &oldName);
    Selectable<QSet<qint64>> profileIdsUsing(QString name) const;

private:
    Database *db_;
};

class CustomProxiesDao {
public:
    explicit CustomProxiesDao(Database &db) : db_(&db) {}

    NonNullSelectable<CustomProxy> query() const;
    QCoro::Task<qint64> order(QString orderKey, CustomProxy proxy) const;
    // Their dialer links go too.
    QCoro::Task<void> delAll(QList<qint64> ids) const;
    void putAllWithBatch(Batch &batch, const QList<CustomProxy> &proxies) const;
    // Deletes every custom proxy, then upserts with fresh keys in list order.
    void setAllWithBatch(Batch &batch, const QList<CustomProxy> &proxies) const;

private:
    Database *db_;
};

class ProxyDialersDao {
public:
    explicit ProxyDialersDao(Database &db) : db_(&db) {}

    NonNullSelectable<ProxyDialer> query(qint64 profileId) const;
    // Without a target the link is deleted.
    QCoro::Task<qint64> set(qint64 profileId, qint64 proxyId, std::optional<QString> target) const;
    QCoro::Task<qint64> renameTarget(qint64 profileId, QString newName, QString oldName) const;
    static qint64 renameTargetOn(DbConnection &c, qint64 profileId, const QString &newName, const QString &oldName);
    Selectable<NamesByProfile> targetsNaming(QStringList names) const;

    void setProfileDialersWithBatch(qint64 profileId, Batch &batch, const DialerTargets &links) const;
    void putAllWithBatch(Batch &batch, const QList<ProxyDialer> &dialers) const;
    void setAllWithBatch(Batch &batch, const QList<ProxyDialer> &dialers) const;

private:
    Database *db_;
};

} // namespace veltrin
